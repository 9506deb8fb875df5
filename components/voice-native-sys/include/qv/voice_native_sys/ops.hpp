// qv/voice_native_sys/ops.hpp - graph builders: every tensor operation the speech engine uses.
//
// Shapes are written fastest dimension first: [K, M] is M rows of K values (ne[0] = K). A
// builder only describes the result; nothing runs until the graph is allocated and computed.
// Every builder returns null (and records the reason in the Context) when an input is null or
// the shapes do not fit, so a graph can be built without checks and verified once.
// Activations are F32; unless said otherwise results are new contiguous F32 tensors.
//
// Conventions:
// - mul_mat(a [K, M, A2, A3], b [K, N, B2, B3]) = [M, N, B2, B3]: out[m, n] = dot(row m of a,
//   row n of b). B2 and B3 must be multiples of A2 and A3; batch (i2, i3) of b uses batch
//   (i2 / (B2/A2), i3 / (B3/A3)) of a, so one weight serves many batches. a may be F32, F16,
//   BF16, Q8_0, Q4_K or Q6_K with contiguous rows (quantized: K a multiple of the block size),
//   or F32 with contiguous columns (a transposed view, used as it is, without a copy); b is F32 with any strides (views, permutations). Against quantized weights b is rounded per
//   row to 8 bits (per 32 values for Q8_0, per 256 for Q4_K and Q6_K) before the product.
// - Element-wise binaries broadcast by repetition: each result extent is the larger of the two,
//   and each operand's extent must divide it; out[i] = a[i mod a.ne] op b[i mod b.ne].
// - Reductions work on rows (ne[0]) and keep the other dimensions: [K, R] -> [1, R].
// - Views keep the storage of their source; a view's offset is in bytes.
// - permute(a, p0, p1, p2, p3) moves dimension i of a to position p_i of the result.
// Lives on: the thread that owns the Context.
// Errors: null result; Context::error() says why.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {

// Views and layout. Views and reshapes need no computation.
Tensor* view_1d(Context& ctx, Tensor* a, std::int64_t ne0, std::size_t offset);
Tensor* view_2d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::size_t nb1, std::size_t offset);
Tensor* view_3d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::size_t nb1,
                std::size_t nb2, std::size_t offset);
Tensor* view_4d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3,
                std::size_t nb1, std::size_t nb2, std::size_t nb3, std::size_t offset);
// Same elements, new shape; a must be contiguous and the element count must match.
Tensor* reshape_1d(Context& ctx, Tensor* a, std::int64_t ne0);
Tensor* reshape_2d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1);
Tensor* reshape_3d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2);
Tensor* reshape_4d(Context& ctx, Tensor* a, std::int64_t ne0, std::int64_t ne1, std::int64_t ne2, std::int64_t ne3);
// Swaps dimensions 0 and 1 (a strided view).
Tensor* transpose(Context& ctx, Tensor* a);
Tensor* permute(Context& ctx, Tensor* a, int p0, int p1, int p2, int p3);
// A contiguous copy of a (same type and shape).
Tensor* cont(Context& ctx, Tensor* a);
// Copies a's elements, in row-major order, into b's (same element count, any shapes), converting
// between F32, F16 and BF16. The result is a view of b: add it to the graph for the copy to run.
Tensor* cpy(Context& ctx, Tensor* a, Tensor* b);

// Matrix product (see Conventions).
Tensor* mul_mat(Context& ctx, Tensor* a, Tensor* b);
// Rows of a [K, R, B2, B3] (any type, dequantised to F32) picked by rows [n, B2, B3] (I32 or
// I64): [K, n, B2, B3]. An index outside 0..R-1 makes the compute fail.
Tensor* get_rows(Context& ctx, Tensor* a, Tensor* rows);
// Writes row j of values [K, n, B2, B3] (F32) into row rows[j] of dst [K, R, B2, B3] (F32, F16 or
// BF16), indices [n, B2, B3] I64 or I32. The result is a view of dst that depends on the write.
Tensor* set_rows(Context& ctx, Tensor* dst, Tensor* values, Tensor* rows);

// Element-wise.
Tensor* add(Context& ctx, Tensor* a, Tensor* b);
Tensor* sub(Context& ctx, Tensor* a, Tensor* b);
Tensor* mul(Context& ctx, Tensor* a, Tensor* b);
Tensor* div(Context& ctx, Tensor* a, Tensor* b);
Tensor* scale(Context& ctx, Tensor* a, float s);                   // a * s
Tensor* scale_bias(Context& ctx, Tensor* a, float s, float bias);  // a * s + bias
Tensor* clamp(Context& ctx, Tensor* a, float lo, float hi);
Tensor* silu(Context& ctx, Tensor* a);  // x / (1 + e^-x)
Tensor* gelu(Context& ctx, Tensor* a);  // 0.5 x (1 + tanh(sqrt(2/pi) (x + 0.044715 x^3)))
Tensor* elu(Context& ctx, Tensor* a);   // x > 0 ? x : e^x - 1
Tensor* sqr(Context& ctx, Tensor* a);
Tensor* sqrt(Context& ctx, Tensor* a);
Tensor* sin(Context& ctx, Tensor* a);
Tensor* cos(Context& ctx, Tensor* a);

// Rows.
// (x - mean) / sqrt(variance + eps) per row, variance over the row's K values.
Tensor* norm(Context& ctx, Tensor* a, float eps);
Tensor* mean(Context& ctx, Tensor* a);      // [K, ...] -> [1, ...]
Tensor* sum_rows(Context& ctx, Tensor* a);  // [K, ...] -> [1, ...]
// softmax(a * scale + mask) per row; a [n_kv, T, H, B], mask null or F16/F32 [n_kv, >= T]
// (row t of the mask serves row t of every head). A row whose entries are all -infinity gives
// zeros.
Tensor* soft_max(Context& ctx, Tensor* a, Tensor* mask, float scale);
// Rotary embedding of adjacent pairs: a [D, H, T, B], pos I32 [T]. For i < n_dims / 2, the pair
// (x[2i], x[2i+1]) of every row at position p turns by p * freq_base^(-2i / n_dims); values
// from n_dims on are copied. n_dims must be even and at most D.
Tensor* rope(Context& ctx, Tensor* a, Tensor* pos, int n_dims, float freq_base);

// Assembly.
// a and b joined along `dim` (0..3); the other extents must match; same type (F32 or F16).
Tensor* concat(Context& ctx, Tensor* a, Tensor* b, int dim);
// a repeated to shape's extents (each a multiple of a's); shape's data is not read.
Tensor* repeat(Context& ctx, Tensor* a, const Tensor& shape);
// left zeros before and right zeros after each row: [K, ...] -> [left + K + right, ...].
Tensor* pad_ext(Context& ctx, Tensor* a, int left, int right);

// Convolutions.
// kernel [k, C_in, C_out] (F16 or F32), x [T, C_in, B] -> [T_out, C_out, B] with
// T_out = (T + 2 padding - dilation (k - 1) - 1) / stride + 1:
// out[t, o, b] = sum over c, j of kernel[j, c, o] * x[t stride + j dilation - padding, c, b]
// (zero outside x).
Tensor* conv_1d(Context& ctx, Tensor* kernel, Tensor* x, int stride, int padding, int dilation);
// Overlap-add of columns [k C, T] (value j of channel c at row index c k + j) into
// [(T - 1) stride + k - 2 padding, C]: column t adds its k values of channel c at samples
// t stride - padding .. t stride - padding + k - 1.
Tensor* col2im_1d(Context& ctx, Tensor* columns, int stride, std::int64_t channels, int padding);

}  // namespace qv::voice_native_sys
