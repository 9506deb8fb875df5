// qv/voice_native_sys/kernels/gemm.cpp - splitting batched matrix products into thread units.
//
// A unit is a block of rows (and, when rows alone give too few units, of columns) of one batch,
// and one chunk of the run's handout: the threads take units one at a time, so a running thread
// takes the units of a stalled one. Which thread computes a unit never changes its result: the
// kernels reduce every element the same way.
#include <algorithm>

#include "backend_impl.hpp"
#include "compute_impl.hpp"
#include "kernels_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Weight rows of one unit stay in the L2 cache while all column chunks pass over them.
constexpr std::int64_t kUnitBytes = 256 * 1024;
// Row blocks start at multiples of this, the rows of a packed group.
constexpr std::int64_t kRowQuantum = kPackedRows;
constexpr std::int64_t kColQuantum = 12;

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

struct Split {
  std::int64_t rows;
  std::int64_t cols;
  std::int64_t row_blocks;
  std::int64_t col_blocks;
};

Split split_of(const GemmBatches& g, int nth) {
  Split s{};
  const std::int64_t cap = std::max(kRowQuantum, kUnitBytes / std::max<std::int64_t>(1, g.k * 4) / kRowQuantum * kRowQuantum);
  const std::int64_t want = ceil_div(ceil_div(g.m, 4 * nth), kRowQuantum) * kRowQuantum;
  s.rows = std::clamp<std::int64_t>(want, kRowQuantum, cap);
  s.row_blocks = std::max<std::int64_t>(1, ceil_div(g.m, s.rows));
  s.cols = std::max<std::int64_t>(1, g.n);
  const std::int64_t units = s.row_blocks * g.count;
  if (units < 2 * nth && g.n > kColQuantum) {
    const std::int64_t parts = ceil_div(2 * nth, units);
    s.cols = std::max(kColQuantum, ceil_div(ceil_div(g.n, parts), kColQuantum) * kColQuantum);
  }
  s.col_blocks = std::max<std::int64_t>(1, ceil_div(g.n, s.cols));
  return s;
}

}  // namespace

std::int64_t gemm_unit_rows(const GemmBatches& g, int nth) { return split_of(g, nth).rows; }

namespace {

std::size_t kernel_scratch_bytes(const GemmBatches& g, int nth, const TypeKernels& tk) {
  return align_up(tk.scratch_bytes(gemm_unit_rows(g, nth), g.k), kTensorAlign);
}

}  // namespace

std::size_t gemm_scratch_bytes(const GemmBatches& g, int nth, const TypeKernels& tk) {
  const std::size_t rows = g.fill == nullptr ? 0 : static_cast<std::size_t>(gemm_unit_rows(g, nth)) * g.lda;
  return kernel_scratch_bytes(g, nth, tk) + align_up(rows, kTensorAlign);
}

void gemm_run(const ComputeParams& p, const GemmBatches& g, const TypeKernels& tk, std::uint8_t* scratch) {
  if (g.m == 0 || g.n == 0 || g.count == 0) return;
  const Split s = split_of(g, p.nth);
  const std::int64_t per_batch = s.row_blocks * s.col_blocks;
  const std::int64_t units = per_batch * g.count;
  std::uint8_t* rows = g.fill == nullptr ? nullptr : scratch + kernel_scratch_bytes(g, p.nth, tk);
  p.each(units, units, [&](std::int64_t u, std::int64_t) {
    const std::int64_t batch = u / per_batch;
    const std::int64_t rb = (u % per_batch) / s.col_blocks;
    const std::int64_t cb = u % s.col_blocks;
    const std::uint8_t* a = nullptr;
    const std::uint8_t* b = nullptr;
    float* c = nullptr;
    g.locate(g.context, batch, &a, &b, &c);
    const std::int64_t r0 = rb * s.rows;
    const std::int64_t c0 = cb * s.cols;
    MatmulArgs args{};
    args.k = g.k;
    args.m = std::min(s.rows, g.m - r0);
    args.n = std::min(s.cols, g.n - c0);
    if (rows != nullptr) {
      g.fill(g.context, batch, r0, args.m, rows);
      args.a = rows;
    } else {
      args.a = a + static_cast<std::size_t>(r0) * g.lda;
    }
    args.lda = g.lda;
    args.b = b + static_cast<std::size_t>(c0) * g.ldb;
    args.ldb = g.ldb;
    args.c = reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(c + r0) + static_cast<std::size_t>(c0) * g.ldc);
    args.ldc = g.ldc;
    args.scratch = scratch;
    args.single_column = g.n == 1;
    args.rows = g.m;
    args.columns = g.n;
    tk.matmul(args);
  });
}

}  // namespace qv::voice_native_sys
