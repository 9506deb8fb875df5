// qv/voice_native_sys/backend.hpp - the CPU compute backend: device, buffers, transfers, compute.
//
// There is one device, "CPU", whose memory comes straight from the OS (page-aligned, zeroed).
// A Backend owns a persistent pool of worker threads, left to the scheduler's placement, that
// computes graphs node by node; each matrix product, convolution and row operation is split
// across the threads so that every output element is computed by exactly one thread in a fixed
// order: results are the same for any thread count. Backend::stats() counts the OS allocations,
// so callers can check that repeated work allocates nothing.
//
// Usage:
//   auto backend = Backend::create("CPU", {.n_threads = 2});
//   Context weights; ... auto buffer = (*backend)->alloc_ctx_tensors(weights);
//   Context arena; Graph graph; graph.build_forward_expand(mul_mat(arena, w, x));
//   GraphAllocator alloc(**backend); alloc.alloc_graph(graph);
//   (*backend)->tensor_set(*x, host, 0, n_bytes(*x)); (*backend)->graph_compute(graph);
//
// Lives on: one thread at a time (the caller's); the workers are internal. Buffers may be used
// from any thread as long as no graph that touches them is being computed.
// Errors: Status values, each logged with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/graph.hpp"
#include "qv/voice_native_sys/kernels.hpp"
#include "qv/voice_native_sys/status.hpp"

namespace qv::voice_native_sys {

class ThreadPool;
struct KernelTable;

enum class DeviceType : std::uint8_t { Cpu = 0 };

struct DeviceInfo {
  std::string_view name;         // "CPU"
  std::string_view description;  // processor brand, or "CPU"
  DeviceType type;
};

// The devices this runtime can compute on (one: "CPU").
[[nodiscard]] std::span<const DeviceInfo> devices();

struct BackendParams {
  int n_threads = 1;         // 1 or more; the calling thread is one of them
  Isa isa = Isa::Auto;
};

// OS memory taken through one backend and the buffers it made.
struct BackendStats {
  std::uint64_t os_allocations = 0;  // successful OS allocations so far
  std::uint64_t os_bytes = 0;        // bytes asked for by those allocations
  std::uint64_t live_bytes = 0;      // bytes currently held
};

struct BackendCounters;

// A block of OS memory; released when destroyed.
class Buffer {
 public:
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  [[nodiscard]] void* base() const { return base_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear(std::uint8_t value);

 private:
  friend class Backend;
  Buffer(void* base, std::size_t size, std::size_t mapped, std::shared_ptr<BackendCounters> counters);

  void* base_;
  std::size_t size_;
  std::size_t mapped_;
  std::shared_ptr<BackendCounters> counters_;
};

class Backend {
 public:
  // The backend of a device named by devices(). Status::InvalidArgument for an unknown name or
  // a thread count below 1.
  [[nodiscard]] static std::expected<std::unique_ptr<Backend>, Status> create(std::string_view device,
                                                                             const BackendParams& params = {});
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  [[nodiscard]] std::string_view name() const { return "CPU"; }
  [[nodiscard]] const DeviceInfo& device() const;
  [[nodiscard]] Isa isa() const { return isa_; }
  [[nodiscard]] int n_threads() const { return n_threads_; }
  // Replaces the worker pool when the count changes (values below 1 are taken as 1).
  void set_n_threads(int n_threads);

  // `bytes` of zeroed OS memory (at least one page is mapped). Status::AllocFailed when refused.
  [[nodiscard]] std::expected<std::unique_ptr<Buffer>, Status> alloc_buffer(std::size_t bytes);
  // One buffer for every tensor of `ctx` that has no data and is not a view, each at a 64-byte
  // aligned offset; views of them get their data too. A context with nothing to place gets an
  // empty buffer without an OS allocation.
  [[nodiscard]] std::expected<std::unique_ptr<Buffer>, Status> alloc_ctx_tensors(Context& ctx);

  // Copy `size` bytes between host memory and a tensor's data from byte `offset` on.
  // Status::InvalidArgument when the tensor has no data or the range passes its extent. A packed
  // matrix (see matrix_set) may only be set whole, which puts it back in its stored layout.
  [[nodiscard]] Status tensor_set(Tensor& tensor, const void* src, std::size_t offset, std::size_t size);
  [[nodiscard]] Status tensor_get(const Tensor& tensor, void* dst, std::size_t offset, std::size_t size) const;
  // Sets a weight matrix from `src`, all n_bytes(tensor) of it in the stored layout of its type,
  // in the layout this backend's matrix products read fastest. Where that is a layout of its own
  // (Q4_K matrices of 16 rows or more, on processors with AVX-512 VNNI), the tensor is marked
  // kFlagPacked: it may then be only the first source of mul_mat (graph_compute refuses any other
  // use) and tensor_get reads the packed bytes. Status::InvalidArgument as tensor_set, or for a
  // tensor that is a view or not contiguous.
  [[nodiscard]] Status matrix_set(Tensor& tensor, const void* src);

  // Computes every node in order. Status::InvalidGraph when the graph failed to build, a tensor
  // has no data or a packed matrix is used other than as a product's weights; Status::Failed when a kernel rejects its input (the rest of the graph is
  // still run, its results undefined); Status::AllocFailed when the work buffer cannot grow.
  [[nodiscard]] Status graph_compute(Graph& graph);

  [[nodiscard]] BackendStats stats() const;

 private:
  Backend(const BackendParams& params);

  Isa isa_;
  int n_threads_;
  const KernelTable* kernels_;
  std::unique_ptr<ThreadPool> pool_;
  std::shared_ptr<BackendCounters> counters_;
  std::unique_ptr<Buffer> work_;
};

}  // namespace qv::voice_native_sys
