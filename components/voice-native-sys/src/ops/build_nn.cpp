// qv/voice_native_sys/ops/build_nn.cpp - builders of matrix products, row lookups and scatters,
// joins, repeats, padding and convolutions.
#include <fmt/format.h>

#include "ops_impl.hpp"
#include "qv/voice_native_sys/ops.hpp"

namespace qv::voice_native_sys {
namespace {

bool is_index_type(DType t) { return t == kDTypeI32 || t == kDTypeI64; }

// Wider than is_float_type, as it also admits quantized weights. A type added here needs a matrix
// product kernel that can read it.
bool is_matmul_weight_type(DType t) {
  return t == DType::F32 || t == DType::F16 || t == DType::BF16 || t == DType::Q8_0 || t == DType::Q4_K ||
         t == DType::Q6_K;
}

}  // namespace

// Multiplies rows of a with rows of b, so both need the same ne[0], and that dimension vanishes: a
// weight [512, 256] with input [512, 10] gives [256, 10]. The result is F32 whatever the weight
// type.
Tensor* mul_mat(Context& ctx, Tensor* a, Tensor* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  if (!is_matmul_weight_type(a->type) || b->type != DType::F32) {
    return ctx.fail(fmt::format("mul_mat of {} and {}", tensor_type_name(a->type), tensor_type_name(b->type)));
  }
  // Broadcasting goes one way, with a repeated over the outer dimensions of b: 1 matrix in a
  // serves 8 in b, but 8 in a cannot meet 1 in b. The zero tests protect the remainders that
  // follow.
  if (a->ne[0] != b->ne[0] || a->ne[2] == 0 || a->ne[3] == 0 || b->ne[2] % a->ne[2] != 0 ||
      b->ne[3] % a->ne[3] != 0) {
    return ctx.fail(fmt::format("mul_mat of [{}, {}, {}, {}] and [{}, {}, {}, {}]", a->ne[0], a->ne[1], a->ne[2],
                                a->ne[3], b->ne[0], b->ne[1], b->ne[2], b->ne[3]));
  }
  // Admits an F32 weight whose neighbours along dimension 1 are adjacent in memory, as they are
  // after transpose of a packed matrix: its nb[1] is then 4. Other strided weights are refused.
  const bool columns_contiguous = a->type == DType::F32 && a->nb[1] == sizeof(float);
  if (!rows_contiguous(*a) && !columns_contiguous) {
    return ctx.fail(fmt::format("mul_mat weight '{}' has strided rows", tensor_name(*a)));
  }
  const std::int64_t ne[] = {a->ne[1], b->ne[1], b->ne[2], b->ne[3]};
  Tensor* t = ctx.new_tensor(DType::F32, 4, ne);
  if (t == nullptr) return nullptr;
  t->op = Op::MulMat;
  t->src[0] = a;
  t->src[1] = b;
  return t;
}

Tensor* get_rows(Context& ctx, Tensor* a, Tensor* rows) {
  if (a == nullptr || rows == nullptr) return nullptr;
  // Index tensors may select rows but cannot be the table; quantized tables are not excluded by
  // this test, and the result is F32 in any case.
  if (!is_index_type(rows->type) || !is_tensor_type(a->type) || is_index_type(a->type)) {
    return ctx.fail(fmt::format("get_rows of {} by {}", tensor_type_name(a->type), tensor_type_name(rows->type)));
  }
  // Each matrix of a has its own list of indices, so the outer dimensions of rows line up with a
  // one place higher. A table [512, 1000, 1, 1] with rows [7, 1, 1, 1] gives [512, 7, 1, 1].
  if (rows->ne[1] != a->ne[2] || rows->ne[2] != a->ne[3] || rows->ne[3] != 1 || !rows_contiguous(*a)) {
    return ctx.fail(fmt::format("get_rows of [{}, {}, {}, {}] by [{}, {}, {}]", a->ne[0], a->ne[1], a->ne[2],
                                a->ne[3], rows->ne[0], rows->ne[1], rows->ne[2]));
  }
  Tensor* t = ctx.new_tensor_4d(DType::F32, a->ne[0], rows->ne[0], a->ne[2], a->ne[3]);
  if (t == nullptr) return nullptr;
  t->op = Op::GetRows;
  t->src[0] = a;
  t->src[1] = rows;
  return t;
}

Tensor* set_rows(Context& ctx, Tensor* dst, Tensor* values, Tensor* rows) {
  if (dst == nullptr || values == nullptr || rows == nullptr) return nullptr;
  if (!is_float_type(dst->type) || values->type != DType::F32 || !is_index_type(rows->type)) {
    return ctx.fail(fmt::format("set_rows of {} into {} by {}", tensor_type_name(values->type),
                                tensor_type_name(dst->type), tensor_type_name(rows->type)));
  }
  // Mirrors get_rows: values has the shape such a lookup in dst would return. For dst [512, 1000]
  // and 7 indices it must be [512, 7].
  if (values->ne[0] != dst->ne[0] || values->ne[1] != rows->ne[0] || values->ne[2] != dst->ne[2] ||
      values->ne[3] != dst->ne[3] || rows->ne[1] != dst->ne[2] || rows->ne[2] != dst->ne[3] || rows->ne[3] != 1) {
    return ctx.fail(fmt::format("set_rows of [{}, {}, {}, {}] into [{}, {}, {}, {}] by [{}, {}, {}]", values->ne[0],
                                values->ne[1], values->ne[2], values->ne[3], dst->ne[0], dst->ne[1], dst->ne[2],
                                dst->ne[3], rows->ne[0], rows->ne[1], rows->ne[2]));
  }
  // A view of dst, not a new tensor: the scatter works on the storage of dst, and later nodes
  // should take this result to be ordered after it.
  Tensor* t = ctx.new_view(*dst, dst->type, dst->ne, dst->nb, 0);
  if (t == nullptr) return nullptr;
  t->op = Op::SetRows;
  t->src[0] = dst;
  t->src[1] = values;
  t->src[2] = rows;
  return t;
}

Tensor* concat(Context& ctx, Tensor* a, Tensor* b, int dim) {
  if (a == nullptr || b == nullptr) return nullptr;
  if (dim < 0 || dim >= kMaxDims) return ctx.fail(fmt::format("concat along dimension {}", dim));
  // Nothing is converted, so the types must match. Quantized types are refused, whichever
  // dimension is joined.
  if (a->type != b->type || type_block_size(a->type) != 1) {
    return ctx.fail(fmt::format("concat of {} and {}", tensor_type_name(a->type), tensor_type_name(b->type)));
  }
  std::array<std::int64_t, kMaxDims> ne = a->ne;
  for (int i = 0; i < kMaxDims; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (i != dim && a->ne[u] != b->ne[u]) {
      return ctx.fail(fmt::format("concat of [{}, {}, {}, {}] and [{}, {}, {}, {}] along {}", a->ne[0], a->ne[1],
                                  a->ne[2], a->ne[3], b->ne[0], b->ne[1], b->ne[2], b->ne[3], dim));
    }
  }
  // Starts from the shape of a, which the loop has matched with b everywhere but along dim: [4, 3]
  // and [4, 5] along 1 give [4, 8].
  ne[static_cast<std::size_t>(dim)] += b->ne[static_cast<std::size_t>(dim)];
  Tensor* t = ctx.new_tensor(a->type, kMaxDims, ne.data());
  if (t == nullptr) return nullptr;
  t->op = Op::Concat;
  t->src[0] = a;
  t->src[1] = b;
  set_param_i(*t, 0, dim);
  return t;
}

// shape lends only its extents; its type and data are ignored and it does not become a source of
// the node.
Tensor* repeat(Context& ctx, Tensor* a, const Tensor& shape) {
  if (a == nullptr) return nullptr;
  if (type_block_size(a->type) != 1) return ctx.fail("repeat of a quantized tensor");
  for (std::size_t i = 0; i < kMaxDims; ++i) {
    // Each target extent must be a whole multiple: 1 or 4 can grow to 8, but 3 cannot. The zero
    // test guards the remainder.
    if (a->ne[i] == 0 || shape.ne[i] % a->ne[i] != 0) {
      return ctx.fail(fmt::format("repeat of [{}, {}, {}, {}] to [{}, {}, {}, {}]", a->ne[0], a->ne[1], a->ne[2],
                                  a->ne[3], shape.ne[0], shape.ne[1], shape.ne[2], shape.ne[3]));
    }
  }
  Tensor* t = ctx.new_tensor(a->type, kMaxDims, shape.ne.data());
  if (t == nullptr) return nullptr;
  t->op = Op::Repeat;
  t->src[0] = a;
  return t;
}

Tensor* pad_ext(Context& ctx, Tensor* a, int left, int right) {
  if (a == nullptr) return nullptr;
  if (a->type != DType::F32 || left < 0 || right < 0) {
    return ctx.fail(fmt::format("pad_ext of {} by {} and {}", tensor_type_name(a->type), left, right));
  }
  // Only dimension 0 grows: 100 samples with left 2 and right 3 become 105. Zero on both sides is
  // allowed and keeps the shape.
  Tensor* t = ctx.new_tensor_4d(DType::F32, a->ne[0] + left + right, a->ne[1], a->ne[2], a->ne[3]);
  if (t == nullptr) return nullptr;
  t->op = Op::Pad;
  t->src[0] = a;
  set_param_i(*t, 0, left);
  set_param_i(*t, 1, right);
  return t;
}

// The checks fix the layouts: kernel is [width, input channels, output channels] and x is
// [samples, input channels, batch], giving [t_out, output channels, batch].
Tensor* conv_1d(Context& ctx, Tensor* kernel, Tensor* x, int stride, int padding, int dilation) {
  if (kernel == nullptr || x == nullptr) return nullptr;
  if ((kernel->type != DType::F16 && kernel->type != DType::F32) || x->type != DType::F32 || !is_contiguous(*kernel)) {
    return ctx.fail(fmt::format("conv_1d of a {} kernel over {}", tensor_type_name(kernel->type),
                                tensor_type_name(x->type)));
  }
  if (stride < 1 || dilation < 1 || padding < 0 || kernel->ne[1] != x->ne[1] || kernel->ne[3] != 1 || x->ne[3] != 1) {
    return ctx.fail(fmt::format("conv_1d of kernel [{}, {}, {}] over [{}, {}, {}] (stride {}, padding {}, dilation {})",
                                kernel->ne[0], kernel->ne[1], kernel->ne[2], x->ne[0], x->ne[1], x->ne[2], stride,
                                padding, dilation));
  }
  // Samples covered by the dilated kernel: width 3 with dilation 2 spans 2 * 2 + 1 = 5. The cast
  // comes first so that the product is computed in 64 bits.
  const std::int64_t span = static_cast<std::int64_t>(dilation) * (kernel->ne[0] - 1) + 1;
  const std::int64_t reach = x->ne[0] + 2 * static_cast<std::int64_t>(padding) - span;
  // Must be tested before the division, which rounds towards zero: a reach of -1 with stride 2
  // would otherwise still yield one output sample.
  if (reach < 0) return ctx.fail(fmt::format("conv_1d kernel spans {} of {} samples", span, x->ne[0] + 2 * padding));
  // Counts the start positions: 100 samples, padding 1 and span 5 leave a reach of 97, and stride
  // 2 gives 97 / 2 + 1 = 49. A reach of 0 gives exactly one.
  const std::int64_t t_out = reach / stride + 1;
  Tensor* t = ctx.new_tensor_3d(DType::F32, t_out, kernel->ne[2], x->ne[2]);
  if (t == nullptr) return nullptr;
  t->op = Op::Conv1d;
  t->src[0] = kernel;
  t->src[1] = x;
  set_param_i(*t, 0, stride);
  set_param_i(*t, 1, padding);
  set_param_i(*t, 2, dilation);
  return t;
}

// Output side of a transposed convolution: each column holds one window for all channels, and
// windows are placed stride samples apart. No batch is supported, so dimensions 2 and 3 must be 1.
Tensor* col2im_1d(Context& ctx, Tensor* columns, int stride, std::int64_t channels, int padding) {
  if (columns == nullptr) return nullptr;
  // channels < 1 is tested before the remainder, which would otherwise divide by zero.
  if (columns->type != DType::F32 || channels < 1 || stride < 1 || padding < 0 || columns->ne[0] % channels != 0 ||
      columns->ne[2] != 1 || columns->ne[3] != 1) {
    return ctx.fail(fmt::format("col2im_1d of [{}, {}] into {} channels (stride {}, padding {})", columns->ne[0],
                                columns->ne[1], channels, stride, padding));
  }
  const std::int64_t k = columns->ne[0] / channels;
  // The last window starts at (columns - 1) * stride and adds k samples, and padding is cut from
  // both ends. Columns [12, 5] with 3 channels have k = 4; stride 2 and padding 1 give 4 * 2 + 4 -
  // 2 = 10, so the result is [10, 3].
  const std::int64_t length = (columns->ne[1] - 1) * stride + k - 2 * static_cast<std::int64_t>(padding);
  // The length alone does not reveal an empty input: with no columns, k = 8 and stride 2 it would
  // come out as 6.
  if (length < 1 || columns->ne[1] < 1) return ctx.fail(fmt::format("col2im_1d gives {} samples", length));
  Tensor* t = ctx.new_tensor_2d(DType::F32, length, channels);
  if (t == nullptr) return nullptr;
  t->op = Op::Col2im1d;
  t->src[0] = columns;
  set_param_i(*t, 0, stride);
  set_param_i(*t, 1, static_cast<std::int32_t>(channels));
  set_param_i(*t, 2, padding);
  return t;
}

}  // namespace qv::voice_native_sys
