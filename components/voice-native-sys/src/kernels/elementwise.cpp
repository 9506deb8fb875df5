// qv/voice_native_sys/kernels/elementwise.cpp - broadcasting binaries and the unary functions.
//
// Rows of the result are split across threads; each value depends only on its own inputs.
#include <algorithm>
#include <cmath>

#include "compute_impl.hpp"
#include "elements_impl.hpp"
#include "fast_math_impl.hpp"
#include "kernels_impl.hpp"
#include "ops_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Applies f to each result element, with the rows of dst shared out between threads. Operands are
// read as F32 and dst is written as packed floats, so its element stride must be 4 bytes. The
// operand layout is tested once, before the split, and selects one of three loops for every row.
template <class F>
void binary_rows(const ComputeParams& p, Tensor& dst, F f) {
  const Tensor& a = *dst.src[0];
  const Tensor& b = *dst.src[1];
  const std::int64_t ne0 = dst.ne[0];
  // Both operands fill a whole row with adjacent floats, so one index serves x, y and out without
  // wrapping or stride arithmetic.
  const bool plain = a.ne[0] == ne0 && b.ne[0] == ne0 && a.nb[0] == 4 && b.nb[0] == 4;
  const bool scalar_b = b.ne[0] == 1 && a.ne[0] == ne0 && a.nb[0] == 4;
  p.each(n_rows(dst), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(dst, r);
      const std::uint8_t* ra = broadcast_row(a, ri);
      const std::uint8_t* rb = broadcast_row(b, ri);
      auto* out = reinterpret_cast<float*>(row_ptr(dst, ri.i1, ri.i2, ri.i3));
      if (plain) {
        const auto* x = reinterpret_cast<const float*>(ra);
        const auto* y = reinterpret_cast<const float*>(rb);
        for (std::int64_t i = 0; i < ne0; ++i) out[i] = f(x[i], y[i]);
      } else if (scalar_b) {
        const auto* x = reinterpret_cast<const float*>(ra);
        // One value serves the whole row but is loaded again for each row, because a b of shape
        // {1, n} can hold a different value per row.
        const float y = load_f32(rb);
        for (std::int64_t i = 0; i < ne0; ++i) out[i] = f(x[i], y);
      } else {
        // General case: the modulo repeats a shorter operand and nb[0] steps over gaps. With
        // a.ne[0] = 2 and ne0 = 6, a is read at 0, 1, 0, 1, 0, 1.
        for (std::int64_t i = 0; i < ne0; ++i) {
          const float x = load_f32(ra + static_cast<std::size_t>(i % a.ne[0]) * a.nb[0]);
          const float y = load_f32(rb + static_cast<std::size_t>(i % b.ne[0]) * b.nb[0]);
          out[i] = f(x, y);
        }
      }
    }
  });
}

// Nothing is broadcast here, so the source needs the shape of dst. A row function in contiguous
// replaces the loop when the source is packed; f is still required beside it, because strided rows
// go through f one value at a time.
template <class F>
void unary_rows(const ComputeParams& p, Tensor& dst, F f, void (*contiguous)(const float*, float*, std::int64_t) = nullptr) {
  const Tensor& a = *dst.src[0];
  const std::int64_t ne0 = dst.ne[0];
  p.each(n_rows(dst), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(dst, r);
      const std::uint8_t* ra = row_ptr(a, ri.i1, ri.i2, ri.i3);
      auto* out = reinterpret_cast<float*>(row_ptr(dst, ri.i1, ri.i2, ri.i3));
      if (a.nb[0] == 4 && contiguous != nullptr) {
        contiguous(reinterpret_cast<const float*>(ra), out, ne0);
      } else if (a.nb[0] == 4) {
        const auto* x = reinterpret_cast<const float*>(ra);
        for (std::int64_t i = 0; i < ne0; ++i) out[i] = f(x[i]);
      } else {
        for (std::int64_t i = 0; i < ne0; ++i) out[i] = f(load_f32(ra + static_cast<std::size_t>(i) * a.nb[0]));
      }
    }
  });
}

}  // namespace

// The operation is chosen once per node, so the row loops contain no switch. Other operations
// leave the result unwritten.
void forward_binary(const ComputeParams& p, Tensor& node) {
  switch (node.op) {
    case Op::Add: binary_rows(p, node, [](float x, float y) { return x + y; }); return;
    case Op::Sub: binary_rows(p, node, [](float x, float y) { return x - y; }); return;
    case Op::Mul: binary_rows(p, node, [](float x, float y) { return x * y; }); return;
    case Op::Div: binary_rows(p, node, [](float x, float y) { return x / y; }); return;
    default: return;
  }
}

void forward_unary(const ComputeParams& p, Tensor& node) {
  const float p0 = param_f(node, 0);
  const float p1 = param_f(node, 1);
  switch (node.op) {
    case Op::Scale: unary_rows(p, node, [p0](float x) { return x * p0; }); return;
    case Op::ScaleBias: unary_rows(p, node, [p0, p1](float x) { return x * p0 + p1; }); return;
    // The lower bound is applied first, so p1 wins if the bounds cross. With p0 = -1 and p1 = 1,
    // an x of 3 stays 3 after max and becomes 1 after min; a NaN passes through both.
    case Op::Clamp: unary_rows(p, node, [p0, p1](float x) { return std::min(std::max(x, p0), p1); }); return;
    // For very negative x the exponential overflows to infinity and the quotient becomes -0, the
    // correct limit: x = -100 gives -100 / inf.
    case Op::Silu: unary_rows(p, node, [](float x) { return x / (1.0f + std::exp(-x)); }); return;
    case Op::Gelu: unary_rows(p, node, gelu_tanh_approx, p.kernels->gelu_row); return;
    case Op::Elu: unary_rows(p, node, elu_approx, p.kernels->elu_row); return;
    case Op::Sqr: unary_rows(p, node, [](float x) { return x * x; }); return;
    case Op::Sqrt: unary_rows(p, node, [](float x) { return std::sqrt(x); }); return;
    case Op::Sin: unary_rows(p, node, [](float x) { return std::sin(x); }); return;
    case Op::Cos: unary_rows(p, node, [](float x) { return std::cos(x); }); return;
    default: return;
  }
}

}  // namespace qv::voice_native_sys
