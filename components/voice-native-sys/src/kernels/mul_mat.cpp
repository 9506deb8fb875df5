// qv/voice_native_sys/kernels/mul_mat.cpp - the matrix product node: activation preparation,
// then the batched product.
//
// Phase 1 turns every activation column that is not usable as it is (strided rows, or quantized
// weights that need 8-bit activations) into the kernel's form, columns split across threads
// (a single such column each thread prepares for itself, without a phase of its own).
// Phase 2 runs the units of gemm.cpp. Work buffer: prepared columns, then per-thread scratch
// (the kernel's own, one gathered column, and the thread's own prepared column).
//
// An F32 weight whose columns are contiguous (a transposed view, such as attention's values)
// is not copied: each output column is built as the sum, in k order, of b's k-th value times
// the weight's k-th column, columns split across threads. Attention's keys against one query
// per head are read 16 rows at a time (batches_in_rows).
#include <algorithm>
#include <cstring>

#include "backend_impl.hpp"
#include "compute_impl.hpp"
#include "elements_impl.hpp"
#include "kernels_impl.hpp"

namespace qv::voice_native_sys {
namespace {

struct MulMatPlan {
  const TypeKernels* tk;
  bool prepare;
  // One column to prepare: every thread prepares it for itself, so no thread waits for another.
  bool own_column;
  std::size_t col_bytes;     // of a prepared column
  std::size_t prep_bytes;    // all prepared columns, when shared
  std::size_t thread_bytes;  // per-thread scratch
  GemmBatches gemm;
};

struct Locator {
  const Tensor* dst;
  const Tensor* a;
  const Tensor* b;
  const std::uint8_t* prepared;
  std::size_t col_bytes;
};

void locate(const void* context, std::int64_t batch, const std::uint8_t** a, const std::uint8_t** b, float** c) {
  const auto& l = *static_cast<const Locator*>(context);
  const std::int64_t b2 = l.dst->ne[2];
  const std::int64_t i2 = batch % b2;
  const std::int64_t i3 = batch / b2;
  const std::int64_t a2 = i2 / (b2 / l.a->ne[2]);
  const std::int64_t a3 = i3 / (l.dst->ne[3] / l.a->ne[3]);
  *a = static_cast<const std::uint8_t*>(l.a->data) + static_cast<std::size_t>(a2) * l.a->nb[2] +
       static_cast<std::size_t>(a3) * l.a->nb[3];
  if (l.prepared != nullptr) {
    *b = l.prepared + static_cast<std::size_t>(batch * l.b->ne[1]) * l.col_bytes;
  } else {
    *b = static_cast<const std::uint8_t*>(l.b->data) + static_cast<std::size_t>(i2) * l.b->nb[2] +
         static_cast<std::size_t>(i3) * l.b->nb[3];
  }
  *c = reinterpret_cast<float*>(static_cast<std::uint8_t*>(l.dst->data) + static_cast<std::size_t>(i2) * l.dst->nb[2] +
                                static_cast<std::size_t>(i3) * l.dst->nb[3]);
}

MulMatPlan plan_of(const Tensor& node, int nth, const KernelTable& kt) {
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  MulMatPlan p{};
  p.tk = kt.for_type(a.type, (a.flags & kFlagPacked) != 0);
  if (p.tk == nullptr) return p;
  p.prepare = p.tk->act != ActForm::F32 || b.nb[0] != sizeof(float);
  p.col_bytes = align_up(act_bytes(p.tk->act, a.ne[0]), 16);
  const std::int64_t columns = b.ne[1] * b.ne[2] * b.ne[3];
  p.own_column = p.prepare && columns == 1;
  p.prep_bytes = p.prepare && !p.own_column ? align_up(p.col_bytes * static_cast<std::size_t>(columns), kTensorAlign) : 0;
  p.gemm = GemmBatches{a.ne[0],
                       a.ne[1],
                       b.ne[1],
                       b.ne[2] * b.ne[3],
                       a.nb[1],
                       p.prepare ? p.col_bytes : b.nb[1],
                       node.nb[1],
                       nullptr,
                       locate};
  const std::size_t gather = p.prepare ? align_up(static_cast<std::size_t>(a.ne[0]) * sizeof(float), kTensorAlign) : 0;
  const std::size_t own = p.own_column ? align_up(p.col_bytes, kTensorAlign) : 0;
  p.thread_bytes = gemm_scratch_bytes(p.gemm, nth, *p.tk) + gather + own;
  return p;
}

// Column `col` of b in the kernel's form at `dst`.
void prepare_column(const ComputeParams& p, const Tensor& b, const MulMatPlan& plan, std::int64_t col,
                    std::uint8_t* dst, float* gather) {
  const std::int64_t k = b.ne[0];
  const std::int64_t i1 = col % b.ne[1];
  const std::int64_t i2 = (col / b.ne[1]) % b.ne[2];
  const std::int64_t i3 = col / (b.ne[1] * b.ne[2]);
  const auto* src = static_cast<const std::uint8_t*>(b.data) + static_cast<std::size_t>(i1) * b.nb[1] +
                    static_cast<std::size_t>(i2) * b.nb[2] + static_cast<std::size_t>(i3) * b.nb[3];
  const float* x = reinterpret_cast<const float*>(src);
  if (b.nb[0] != sizeof(float)) {
    float* g = plan.tk->act == ActForm::F32 ? reinterpret_cast<float*>(dst) : gather;
    for (std::int64_t t = 0; t < k; ++t) std::memcpy(g + t, src + static_cast<std::size_t>(t) * b.nb[0], sizeof(float));
    x = g;
  }
  switch (plan.tk->act) {
    case ActForm::F32:
      if (x != reinterpret_cast<const float*>(dst)) std::memcpy(dst, x, static_cast<std::size_t>(k) * sizeof(float));
      break;
    case ActForm::Q8: p.kernels->quantize_q8(x, dst, k); break;
    case ActForm::Q8K: p.kernels->quantize_q8k(x, dst, k); break;
  }
}

void prepare_columns(const ComputeParams& p, const Tensor& b, const MulMatPlan& plan, std::uint8_t* out,
                     float* gather) {
  const std::int64_t columns = b.ne[1] * b.ne[2] * b.ne[3];
  p.each(columns, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t col = first; col < last; ++col) {
      prepare_column(p, b, plan, col, out + static_cast<std::size_t>(col) * plan.col_bytes, gather);
    }
  });
}

bool columns_contiguous(const Tensor& a) {
  return a.type == DType::F32 && a.nb[0] != sizeof(float) && a.ne[0] > 1 && a.nb[1] == sizeof(float);
}

// Columns go in blocks that share a pass over k: a run of the weight's k-th columns is read for
// every column of a block together (for attention, a few rows of the cache for all heads), not
// down the whole cache once per head, which a power-of-two row stride turns into cache
// conflicts; each column's sum over a run stays in registers.
void mul_mat_by_columns(const ComputeParams& p, Tensor& node) {
  constexpr std::int64_t kBlock = 16;
  constexpr std::int64_t kRows = 16;
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  const std::int64_t k = a.ne[0];
  const std::int64_t m = a.ne[1];
  const std::int64_t columns = node.ne[1] * node.ne[2] * node.ne[3];
  p.each(columns, [&](std::int64_t first, std::int64_t last) {
    const std::uint8_t* weights[kBlock];
    const std::uint8_t* xs[kBlock];
    float* outs[kBlock];
    for (std::int64_t c0 = first; c0 < last; c0 += kBlock) {
      const std::int64_t n = std::min(kBlock, last - c0);
      for (std::int64_t c = 0; c < n; ++c) {
        const std::int64_t col = c0 + c;
        const std::int64_t j = col % node.ne[1];
        const std::int64_t i2 = (col / node.ne[1]) % node.ne[2];
        const std::int64_t i3 = col / (node.ne[1] * node.ne[2]);
        weights[c] = static_cast<const std::uint8_t*>(a.data) +
                     static_cast<std::size_t>(i2 / (node.ne[2] / a.ne[2])) * a.nb[2] +
                     static_cast<std::size_t>(i3 / (node.ne[3] / a.ne[3])) * a.nb[3];
        xs[c] = row_ptr(b, j, i2, i3);
        outs[c] = reinterpret_cast<float*>(row_ptr(node, j, i2, i3));
        std::fill(outs[c], outs[c] + m, 0.0f);
      }
      for (std::int64_t t = 0; t < k; t += kRows) {
        const std::int64_t count = std::min(kRows, k - t);
        const auto wt = static_cast<std::size_t>(t) * a.nb[0];
        const auto xt = static_cast<std::size_t>(t) * b.nb[0];
        for (std::int64_t c = 0; c < n; ++c) {
          p.kernels->add_scaled_rows(outs[c], weights[c] + wt, a.nb[0], xs[c] + xt, b.nb[0], count, m);
        }
      }
    }
  });
}

// An F32 weight whose batches sit side by side inside each row (attention's keys: every head
// in one cache row), one column per batch: rows are taken 16 at a time and every batch of those
// rows in turn through the kernel's one-column product, so the memory is read in short runs of
// whole rows that stay cached while every batch passes.
bool batches_in_rows(const Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  return a.type == DType::F32 && a.nb[0] == sizeof(float) && a.ne[2] > 1 && a.nb[2] < a.nb[1] && a.ne[3] == 1 &&
         b.ne[1] == 1 && b.ne[2] == a.ne[2] && b.ne[3] == 1 && b.nb[0] == sizeof(float);
}

void mul_mat_batches_in_rows(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  constexpr std::int64_t kRows = 16;
  const std::int64_t blocks = (a.ne[1] + kRows - 1) / kRows;
  p.each(blocks, [&](std::int64_t first_block, std::int64_t last_block) {
    const std::int64_t first = first_block * kRows;
    const std::int64_t last = std::min(a.ne[1], last_block * kRows);
    for (std::int64_t j = first; j < last; j += kRows) {
      for (std::int64_t h = 0; h < a.ne[2]; ++h) {
        MatmulArgs args{};
        args.k = a.ne[0];
        args.m = std::min(kRows, last - j);
        args.n = 1;
        args.a = row_ptr(a, j, h, 0);
        args.lda = a.nb[1];
        args.b = row_ptr(b, 0, h, 0);
        args.ldb = b.nb[1];
        args.c = reinterpret_cast<float*>(row_ptr(node, 0, h, 0)) + j;
        args.ldc = node.nb[1];
        args.single_column = true;
        args.rows = a.ne[1];
        args.columns = 1;
        p.kernels->f32.matmul(args);
      }
    }
  });
}

}  // namespace

std::size_t mul_mat_work_bytes(const Tensor& node, int nth, const KernelTable& kernels) {
  if (columns_contiguous(*node.src[0])) return 0;
  const MulMatPlan plan = plan_of(node, nth, kernels);
  if (plan.tk == nullptr) return 0;
  return plan.prep_bytes + static_cast<std::size_t>(nth) * plan.thread_bytes;
}

void forward_mul_mat(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& b = *node.src[1];
  if (columns_contiguous(a)) {
    mul_mat_by_columns(p, node);
    return;
  }
  if (batches_in_rows(node)) {
    mul_mat_batches_in_rows(p, node);
    return;
  }
  MulMatPlan plan = plan_of(node, p.nth, *p.kernels);
  if (plan.tk == nullptr) {
    p.fail();
    return;
  }
  std::uint8_t* thread_scratch = p.work + plan.prep_bytes + static_cast<std::size_t>(p.ith) * plan.thread_bytes;
  const std::size_t gemm_scratch = gemm_scratch_bytes(plan.gemm, p.nth, *plan.tk);
  auto* gather = reinterpret_cast<float*>(thread_scratch + gemm_scratch);
  const std::uint8_t* prepared = nullptr;
  if (plan.own_column) {
    std::uint8_t* own = thread_scratch + gemm_scratch + align_up(static_cast<std::size_t>(a.ne[0]) * sizeof(float), kTensorAlign);
    prepare_column(p, b, plan, 0, own, gather);
    prepared = own;
  } else if (plan.prepare) {
    prepare_columns(p, b, plan, p.work, gather);
    p.sync();
    prepared = p.work;
  }
  const Locator locator{&node, &a, &b, prepared, plan.col_bytes};
  plan.gemm.context = &locator;
  gemm_run(p, plan.gemm, *plan.tk, thread_scratch);
}

}  // namespace qv::voice_native_sys
