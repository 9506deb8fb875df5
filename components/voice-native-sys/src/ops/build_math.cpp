// qv/voice_native_sys/ops/build_math.cpp - builders of element-wise, row and rotary operations.
#include <fmt/format.h>

#include <algorithm>

#include "ops_impl.hpp"
#include "qv/voice_native_sys/ops.hpp"

namespace qv::voice_native_sys {
namespace {

Tensor* new_f32(Context& ctx, const std::array<std::int64_t, kMaxDims>& ne) {
  return ctx.new_tensor(DType::F32, kMaxDims, ne.data());
}

// Broadcasts in both directions: either operand may be the smaller one in each dimension, so [8,
// 1, 3, 1] and [1, 4, 3, 1] give [8, 4, 3, 1]. The operands keep their places in src, which
// matters for sub and div.
Tensor* binary(Context& ctx, Op op, const char* what, Tensor* a, Tensor* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  if (a->type != DType::F32 || b->type != DType::F32) {
    return ctx.fail(fmt::format("{} of {} and {}", what, tensor_type_name(a->type), tensor_type_name(b->type)));
  }
  std::array<std::int64_t, kMaxDims> ne{};
  for (std::size_t i = 0; i < kMaxDims; ++i) {
    ne[i] = std::max(a->ne[i], b->ne[i]);
    // The zero tests come first because the remainders divide by these extents. The larger extent
    // must be a multiple of the smaller: 6 with 2 passes, 6 with 4 does not.
    if (a->ne[i] == 0 || b->ne[i] == 0 || ne[i] % a->ne[i] != 0 || ne[i] % b->ne[i] != 0) {
      return ctx.fail(fmt::format("{}: [{}, {}, {}, {}] and [{}, {}, {}, {}] do not broadcast", what, a->ne[0],
                                  a->ne[1], a->ne[2], a->ne[3], b->ne[0], b->ne[1], b->ne[2], b->ne[3]));
    }
  }
  Tensor* t = new_f32(ctx, ne);
  if (t == nullptr) return nullptr;
  t->op = op;
  t->src[0] = a;
  t->src[1] = b;
  return t;
}

// Checks and node set-up for operations whose result has the shape of a. It fills src[0] only;
// builders with a second source or parameters add them afterwards, once they know the node is not
// null.
Tensor* unary(Context& ctx, Op op, const char* what, Tensor* a) {
  if (a == nullptr) return nullptr;
  if (a->type != DType::F32) return ctx.fail(fmt::format("{} of {}", what, tensor_type_name(a->type)));
  Tensor* t = new_f32(ctx, a->ne);
  if (t == nullptr) return nullptr;
  t->op = op;
  t->src[0] = a;
  return t;
}

Tensor* row_reduce(Context& ctx, Op op, const char* what, Tensor* a) {
  if (a == nullptr) return nullptr;
  if (a->type != DType::F32) return ctx.fail(fmt::format("{} of {}", what, tensor_type_name(a->type)));
  // Each row collapses to one value while the other dimensions stay: [80, 10, 2, 1] becomes [1,
  // 10, 2, 1].
  Tensor* t = new_f32(ctx, {1, a->ne[1], a->ne[2], a->ne[3]});
  if (t == nullptr) return nullptr;
  t->op = op;
  t->src[0] = a;
  return t;
}

}  // namespace

Tensor* add(Context& ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::Add, "add", a, b); }
Tensor* sub(Context& ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::Sub, "sub", a, b); }
Tensor* mul(Context& ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::Mul, "mul", a, b); }
Tensor* div(Context& ctx, Tensor* a, Tensor* b) { return binary(ctx, Op::Div, "div", a, b); }

Tensor* scale(Context& ctx, Tensor* a, float s) {
  Tensor* t = unary(ctx, Op::Scale, "scale", a);
  // A failed unary returns null, and set_param_f would write through it, hence the test.
  if (t != nullptr) set_param_f(*t, 0, s);
  return t;
}

Tensor* scale_bias(Context& ctx, Tensor* a, float s, float bias) {
  Tensor* t = unary(ctx, Op::ScaleBias, "scale_bias", a);
  if (t == nullptr) return nullptr;
  // The slot numbers are a contract with the code that reads the node: factor in 0, bias in 1.
  // Both are kept as the bit patterns of floats, so they have to be read back with param_f.
  set_param_f(*t, 0, s);
  set_param_f(*t, 1, bias);
  return t;
}

Tensor* clamp(Context& ctx, Tensor* a, float lo, float hi) {
  Tensor* t = unary(ctx, Op::Clamp, "clamp", a);
  if (t == nullptr) return nullptr;
  // Slot 0 holds the lower bound and slot 1 the upper.
  set_param_f(*t, 0, lo);
  set_param_f(*t, 1, hi);
  return t;
}

Tensor* silu(Context& ctx, Tensor* a) { return unary(ctx, Op::Silu, "silu", a); }
Tensor* gelu(Context& ctx, Tensor* a) { return unary(ctx, Op::Gelu, "gelu", a); }
Tensor* elu(Context& ctx, Tensor* a) { return unary(ctx, Op::Elu, "elu", a); }
Tensor* sqr(Context& ctx, Tensor* a) { return unary(ctx, Op::Sqr, "sqr", a); }
Tensor* sqrt(Context& ctx, Tensor* a) { return unary(ctx, Op::Sqrt, "sqrt", a); }
Tensor* sin(Context& ctx, Tensor* a) { return unary(ctx, Op::Sin, "sin", a); }
Tensor* cos(Context& ctx, Tensor* a) { return unary(ctx, Op::Cos, "cos", a); }

Tensor* norm(Context& ctx, Tensor* a, float eps) {
  Tensor* t = unary(ctx, Op::Norm, "norm", a);
  if (t != nullptr) set_param_f(*t, 0, eps);
  return t;
}

Tensor* mean(Context& ctx, Tensor* a) { return row_reduce(ctx, Op::Mean, "mean", a); }
Tensor* sum_rows(Context& ctx, Tensor* a) { return row_reduce(ctx, Op::SumRows, "sum_rows", a); }

Tensor* soft_max(Context& ctx, Tensor* a, Tensor* mask, float scale_value) {
  if (a == nullptr) return nullptr;
  // A null mask is valid and means no mask, unlike a null a, which ends the build. The consequence
  // is that a mask whose own builder returned null is taken as no mask.
  if (mask != nullptr) {
    if (mask->type != DType::F16 && mask->type != DType::F32) {
      return ctx.fail(fmt::format("soft_max mask of {}", tensor_type_name(mask->type)));
    }
    // The mask may have more rows than the scores but not fewer, so one large mask can serve
    // shorter inputs: scores [64, 10] accept a mask [64, 32] but not [64, 8] or [32, 10].
    if (mask->ne[0] != a->ne[0] || mask->ne[1] < a->ne[1] || !rows_contiguous(*mask)) {
      return ctx.fail(fmt::format("soft_max mask [{}, {}] for scores [{}, {}]", mask->ne[0], mask->ne[1], a->ne[0],
                                  a->ne[1]));
    }
  }
  Tensor* t = unary(ctx, Op::SoftMax, "soft_max", a);
  if (t == nullptr) return nullptr;
  // Set after unary, which knows only one source; it stays null without a mask.
  t->src[1] = mask;
  set_param_f(*t, 0, scale_value);
  return t;
}

Tensor* rope(Context& ctx, Tensor* a, Tensor* pos, int n_dims_value, float freq_base) {
  if (a == nullptr || pos == nullptr) return nullptr;
  // There is one position per index of dimension 2, whatever the extent of dimension 1: for [64,
  // 8, 10, 1], pos must hold 10 packed I32 values.
  if (pos->type != kDTypeI32 || n_elements(*pos) != a->ne[2] || !is_contiguous(*pos)) {
    return ctx.fail(fmt::format("rope positions: {} of {} for {} rows", n_elements(*pos),
                                tensor_type_name(pos->type), a->ne[2]));
  }
  // Rotary embedding turns values in pairs, so the count must be even and fit in a row. With 64
  // values per row, 32 and 64 pass while 63 and 66 are refused.
  if (n_dims_value <= 0 || n_dims_value % 2 != 0 || n_dims_value > a->ne[0]) {
    return ctx.fail(fmt::format("rope over {} of {} values", n_dims_value, a->ne[0]));
  }
  Tensor* t = unary(ctx, Op::Rope, "rope", a);
  if (t == nullptr) return nullptr;
  t->src[1] = pos;
  // The slots differ in type: 0 is an integer and 1 a float stored as bits, so each needs its
  // matching accessor, param_i or param_f.
  set_param_i(*t, 0, n_dims_value);
  set_param_f(*t, 1, freq_base);
  return t;
}

}  // namespace qv::voice_native_sys
