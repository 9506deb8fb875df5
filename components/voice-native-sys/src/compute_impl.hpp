// qv/voice_native_sys/compute_impl.hpp - what every kernel of a graph node receives, and the
// per-operation entry points.
//
// Each node is computed by the threads of a run together: a kernel cuts its output into chunks
// (each()), which the threads take from the pool's shared counter, so that every output element
// is written by one chunk, computed the same way whichever thread takes it. Kernels with several
// phases call sync() between them; a node ends with one too. A step (the work between two
// syncs) holds at most one each(). The work buffer is shared by all threads; its size is what
// node_work_bytes asked for, its per-thread parts are indexed by ith.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "qv/voice_native_sys/tensor.hpp"
#include "chunk_handout_impl.hpp"

namespace qv::voice_native_sys {

struct KernelTable;

// Where one thread is in its run's steps. Without a handout (a run on one thread) the thread
// takes every chunk itself.
struct StepCursor {
  ChunkHandout* handout = nullptr;
  std::uint32_t step = 0;
  bool cut = false;  // each() ran in this step
};

// Part ith's share [first, second) of n items cut into nth parts, in order.
[[nodiscard]] inline std::pair<std::int64_t, std::int64_t> split_range(std::int64_t n, std::int64_t ith,
                                                                       std::int64_t nth) {
  return {n * ith / nth, n * (ith + 1) / nth};
}

struct ComputeParams {
  int ith;  // the thread, for its part of the work buffer
  int nth;  // the threads woken for the run, for sizing the work buffer and the chunks
  std::uint8_t* work;
  std::size_t work_bytes;
  const KernelTable* kernels;
  StepCursor* cursor;
  std::atomic<int>* failed;

  // Cuts n items into `chunks` runs in order (split_range) and calls body(first, last) for each
  // non-empty one this thread takes.
  template <class Body>
  void each(std::int64_t n, std::int64_t chunks, Body&& body) const {
    cursor->cut = true;
    const std::int64_t total = chunks < 1 ? 1 : chunks;
    if (cursor->handout == nullptr) {
      for (std::int64_t c = 0; c < total; ++c) run_chunk(n, c, total, body);
      return;
    }
    for (std::int64_t c = cursor->handout->take(cursor->step, total); c >= 0;
         c = cursor->handout->take(cursor->step, total)) {
      run_chunk(n, c, total, body);
      cursor->handout->finish(cursor->step, total);
    }
  }
  // each() over n items in one chunk per thread: whichever threads are running take them all,
  // and the few chunks keep what the threads share to a few counter updates per step. (The
  // products cut their larger work finer, see gemm_run.)
  template <class Body>
  void each(std::int64_t n, Body&& body) const {
    each(n, std::min<std::int64_t>(n, nth), body);
  }
  // Ends a step: returns once all its chunks are done.
  void sync() const {
    if (!cursor->cut) each(0, 1, [](std::int64_t, std::int64_t) {});
    if (cursor->handout != nullptr) cursor->handout->wait_done(cursor->step);
    ++cursor->step;
    cursor->cut = false;
  }
  void fail() const { failed->store(1, std::memory_order_relaxed); }

 private:
  template <class Body>
  static void run_chunk(std::int64_t n, std::int64_t c, std::int64_t total, Body& body) {
    const auto [first, last] = split_range(n, c, total);
    if (first < last) body(first, last);
  }
};

[[nodiscard]] std::size_t node_work_bytes(const Tensor& node, int nth, const KernelTable& kernels);
// A rough measure of a node's work, for comparing how fast runs of a mix of graphs go: the
// multiply-adds of products and convolutions, one per output element for everything else.
[[nodiscard]] double node_cost(const Tensor& node);
void compute_node(const ComputeParams& p, Tensor& node);

// A batched matrix product cut into units of rows and columns, one chunk each (gemm.cpp).
// Batch `batch` multiplies a rows at *a (stride lda) with prepared columns at *b (stride ldb)
// into *c (column stride ldc), as `locate` says. With `fill`, the a rows are not read from *a but
// made by the thread that takes a unit, into its scratch just before it runs: fill(context,
// batch, first, rows, to) writes rows first .. first + rows - 1 of the batch, lda bytes each
// (a convolution's unfolded input, which so stays in the cache instead of going through memory).
struct GemmBatches {
  std::int64_t k;
  std::int64_t m;
  std::int64_t n;
  std::int64_t count;
  std::size_t lda;
  std::size_t ldb;
  std::size_t ldc;
  const void* context;
  void (*locate)(const void* context, std::int64_t batch, const std::uint8_t** a, const std::uint8_t** b, float** c);
  void (*fill)(const void* context, std::int64_t batch, std::int64_t first, std::int64_t rows, std::uint8_t* to) = nullptr;
};
struct TypeKernels;
// Rows per unit, the same for sizing the scratch and for running.
[[nodiscard]] std::int64_t gemm_unit_rows(const GemmBatches& g, int nth);
// Per-thread scratch bytes of a run.
[[nodiscard]] std::size_t gemm_scratch_bytes(const GemmBatches& g, int nth, const TypeKernels& tk);
// Runs the units this thread takes; `scratch` is its gemm_scratch_bytes.
void gemm_run(const ComputeParams& p, const GemmBatches& g, const TypeKernels& tk, std::uint8_t* scratch);

// Entry points, grouped by source file in src/kernels/.
[[nodiscard]] std::size_t mul_mat_work_bytes(const Tensor& node, int nth, const KernelTable& kernels);
void forward_mul_mat(const ComputeParams& p, Tensor& node);
[[nodiscard]] std::size_t conv_1d_work_bytes(const Tensor& node, int nth, const KernelTable& kernels);
void forward_conv_1d(const ComputeParams& p, Tensor& node);
void forward_col2im_1d(const ComputeParams& p, Tensor& node);
void forward_binary(const ComputeParams& p, Tensor& node);
void forward_unary(const ComputeParams& p, Tensor& node);
void forward_norm(const ComputeParams& p, Tensor& node);
void forward_row_reduce(const ComputeParams& p, Tensor& node);
void forward_soft_max(const ComputeParams& p, Tensor& node);
void forward_rope(const ComputeParams& p, Tensor& node);
void forward_copy(const ComputeParams& p, Tensor& node);  // cont, cpy
void forward_concat(const ComputeParams& p, Tensor& node);
void forward_repeat(const ComputeParams& p, Tensor& node);
void forward_pad(const ComputeParams& p, Tensor& node);
void forward_get_rows(const ComputeParams& p, Tensor& node);
void forward_set_rows(const ComputeParams& p, Tensor& node);

}  // namespace qv::voice_native_sys
