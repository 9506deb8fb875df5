// qv/voice_native_sys/compute_impl.hpp - what every kernel of a graph node receives, and the
// per-operation entry points.
//
// Each node is computed by all threads of the pool at once; a kernel takes its own share of the
// output (split_range) so that every output element is written by exactly one thread. Kernels
// with several phases call sync() between them. The work buffer is shared by all threads; its
// size is what node_work_bytes asked for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "qv/voice_native_sys/tensor.hpp"
#include "thread_pool_impl.hpp"

namespace qv::voice_native_sys {

struct KernelTable;

struct ComputeParams {
  int ith;
  int nth;
  std::uint8_t* work;
  std::size_t work_bytes;
  const KernelTable* kernels;
  ThreadPool* pool;
  std::atomic<int>* failed;

  void sync() const { pool->barrier(); }
  void fail() const { failed->store(1, std::memory_order_relaxed); }
};

// Thread ith's share [first, second) of n items, in order.
[[nodiscard]] inline std::pair<std::int64_t, std::int64_t> split_range(std::int64_t n, int ith, int nth) {
  return {n * ith / nth, n * (ith + 1) / nth};
}

[[nodiscard]] std::size_t node_work_bytes(const Tensor& node, int nth, const KernelTable& kernels);
// A rough measure of a node's work, for comparing how fast runs of a mix of graphs go: the
// multiply-adds of products and convolutions, one per output element for everything else.
[[nodiscard]] double node_cost(const Tensor& node);
void compute_node(const ComputeParams& p, Tensor& node);

// A batched matrix product split into units of rows and columns across the threads (gemm.cpp).
// Batch `batch` multiplies a rows at *a (stride lda) with prepared columns at *b (stride ldb)
// into *c (column stride ldc), as `locate` says.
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
};
struct TypeKernels;
// Rows per unit, the same for sizing the scratch and for running.
[[nodiscard]] std::int64_t gemm_unit_rows(const GemmBatches& g, int nth);
// Per-thread scratch bytes of a run.
[[nodiscard]] std::size_t gemm_scratch_bytes(const GemmBatches& g, int nth, const TypeKernels& tk);
// Runs thread p.ith's units; `scratch` is that thread's gemm_scratch_bytes.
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
