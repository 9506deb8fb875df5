// qv/voice_native_sys/ops_test.cpp - every graph operation against a float64 reference
//
// Every graph operation against a float64 reference written here, over a table of shapes that
// includes views, permuted inputs and odd sizes; then the same graphs on 1 and 3 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "runtime_harness.hpp"

namespace qv::voice_native_sys {
namespace ops_test {
namespace {

using testing::Harness;
using testing::Shape;

// One graph node with the values it must produce. want is in row-major order with ne0 fastest, the
// order flat uses. Cases whose result is fixed by a type conversion or a plain copy of stored
// values set both tolerances to 0.
struct Built {
  Tensor* out;
  std::vector<double> want;
  double abs_tol = 1e-5;
  double rel_tol = 1e-5;
};

// build must give the same inputs each time it is called, because the thread test runs it once per
// harness and compares the two results bit for bit.
struct OpCase {
  std::string name;
  std::function<Built(Harness&)> build;
};

// Logical index helpers over row-major [ne0, ne1, ne2, ne3] arrays.
std::size_t flat(const Shape& ne, std::int64_t i0, std::int64_t i1, std::int64_t i2, std::int64_t i3) {
  // Horner form, so ne[3] is not needed. With ne {7, 5, 3, 1}, index (2, 1, 1, 0) gives ((0 * 3 +
  // 1) * 5 + 1) * 7 + 2 = 44.
  return static_cast<std::size_t>(((i3 * ne[2] + i2) * ne[1] + i1) * ne[0] + i0);
}

// Reference for two-operand operations: each operand is read with its index wrapped by its own
// extent, so either side may be the smaller one. In mul_repeat_dim2 b has 2 planes against 6, and
// plane 5 of a meets plane 5 % 2 = 1 of b.
template <class F>
std::vector<double> broadcast_ref(const std::vector<double>& a, const Shape& na, const std::vector<double>& b,
                                  const Shape& nb, F f) {
  Shape ne{};
  // The larger extent is the result's extent only if the smaller one divides it. The shapes in the
  // table keep to that, so no operand is repeated a fractional number of times.
  for (int i = 0; i < 4; ++i) ne[i] = std::max(na[i], nb[i]);
  std::vector<double> out;
  // i0 has to be the innermost loop: push_back then lays the values down in the order flat
  // addresses them.
  for (std::int64_t i3 = 0; i3 < ne[3]; ++i3)
    for (std::int64_t i2 = 0; i2 < ne[2]; ++i2)
      for (std::int64_t i1 = 0; i1 < ne[1]; ++i1)
        for (std::int64_t i0 = 0; i0 < ne[0]; ++i0)
          out.push_back(f(a[flat(na, i0 % na[0], i1 % na[1], i2 % na[2], i3 % na[3])],
                          b[flat(nb, i0 % nb[0], i1 % nb[1], i2 % nb[2], i3 % nb[3])]));
  return out;
}

template <class F>
std::vector<double> map_ref(const std::vector<double>& a, F f) {
  std::vector<double> out;
  for (double x : a) out.push_back(f(x));
  return out;
}

// Takes the shape from the tensor and not from the case's parameters, because a permuted view has
// other extents than the tensor it was made from.
Shape shape_of(const Tensor& t) { return {t.ne[0], t.ne[1], t.ne[2], t.ne[3]}; }

// b is drawn from 0.5 to 2, away from zero, so that the div case has a bounded quotient and a
// relative error that means something.
template <class F>
OpCase binary_case(std::string name, Tensor* (*op)(Context&, Tensor*, Tensor*), Shape na, Shape nb, bool permute_a, F f) {
  // Captures by value: the closure is stored in the table and runs long after this function's
  // parameters are gone.
  return {std::move(name), [=](Harness& h) {
            Tensor* a = h.f32(na, 1);
            Tensor* b = h.f32(nb, 2, 0.5f, 2.0f);
            // Swaps the first two dimensions, so {5, 8, 2, 1} is seen as {8, 5, 2, 1}. Neighbours
            // in a row are then no longer neighbours in memory, and the operation has to follow
            // the strides.
            Tensor* av = permute_a ? permute(h.ctx, a, 1, 0, 2, 3) : a;
            // values reads through the view in logical order, so the reference sees the elements
            // as the operation should. It is read while building, before the graph runs.
            return Built{op(h.ctx, av, b), broadcast_ref(h.values(*av), shape_of(*av), h.values(*b), nb, f)};
          }};
}

// op is a std::function so that plain operations and lambdas that bind extra arguments fit the
// same table. The input is fed transposed, which takes the path for elements that are not
// contiguous; OpsRows below covers contiguous rows.
template <class F>
OpCase unary_case(std::string name, std::function<Tensor*(Context&, Tensor*)> op, Shape ne, float lo, float hi, F f,
                  double tol = 1e-5) {
  return {std::move(name), [=](Harness& h) {
            Tensor* a = h.f32(ne, 3, lo, hi);
            Tensor* av = transpose(h.ctx, a);
            return Built{op(h.ctx, av), map_ref(h.values(*av), f), tol, tol};
          }};
}

// Reference for operations that work row by row: f reads n values and writes out_n. norm keeps the
// length (37 to 37), while a mean reduces it (7 to 1).
std::vector<double> rows_ref(const std::vector<double>& a, std::int64_t n, const std::function<void(const double*, double*)>& f,
                             std::int64_t out_n) {
  // The row count is the total divided by n: the norm case has 37 * 4 * 3 = 444 values, so 12
  // rows, whatever dimensions they are spread over.
  std::vector<double> out(a.size() / static_cast<std::size_t>(n) * static_cast<std::size_t>(out_n));
  for (std::size_t r = 0; r < a.size() / static_cast<std::size_t>(n); ++r) f(&a[r * n], &out[r * out_n]);
  return out;
}

// Builds the table both parameterised tests run over. The names become gtest parameter names, so a
// new case needs a unique one made of letters, digits and underscores.
std::vector<OpCase> op_cases() {
  std::vector<OpCase> cases;
  auto add_ = [](double x, double y) { return x + y; };
  cases.push_back(binary_case("add_same", add, {7, 5, 3, 1}, {7, 5, 3, 1}, false, add_));
  cases.push_back(binary_case("add_bias_row", add, {33, 6, 1, 1}, {33, 1, 1, 1}, false, add_));
  cases.push_back(binary_case("add_channel_bias", add, {40, 9, 2, 1}, {1, 9, 1, 1}, false, add_));
  cases.push_back(binary_case("add_permuted", add, {5, 8, 2, 1}, {8, 5, 1, 1}, true, add_));
  cases.push_back(binary_case("sub_scalar", sub, {17, 3, 1, 1}, {1, 1, 1, 1}, false, [](double x, double y) { return x - y; }));
  cases.push_back(binary_case("mul_repeat_dim2", mul, {4, 3, 6, 2}, {4, 3, 2, 1}, false, [](double x, double y) { return x * y; }));
  cases.push_back(binary_case("div", div, {9, 4, 1, 1}, {9, 4, 1, 1}, false, [](double x, double y) { return x / y; }));
  // The first operand is the one that is stretched, from 1 to 6 columns. Subtraction is used
  // because an implementation that swapped the operands to get the larger one first would flip the
  // sign, which an addition would hide.
  cases.push_back({"sub_smaller_first", [](Harness& h) {
                     Tensor* a = h.f32({1, 4, 1, 1}, 4);
                     Tensor* b = h.f32({6, 4, 1, 1}, 5);
                     return Built{sub(h.ctx, a, b), broadcast_ref(h.values(*a), {1, 4, 1, 1}, h.values(*b), {6, 4, 1, 1},
                                                                  [](double x, double y) { return x - y; })};
                   }});

  // The reference keeps the float literal, so it multiplies by the same rounded factor as the
  // operation and not by the double nearest to -0.37.
  cases.push_back(unary_case("scale", [](Context& c, Tensor* a) { return scale(c, a, -0.37f); }, {6, 5, 2, 1}, -2, 2,
                             [](double x) { return x * -0.37f; }));
  cases.push_back(unary_case("scale_bias", [](Context& c, Tensor* a) { return scale_bias(c, a, 0.5f, 1e-5f); },
                             {6, 5, 1, 1}, -2, 2, [](double x) { return x * 0.5 + 1e-5f; }));
  // Both limits are exact in binary, so the double and float limits are the same number and a
  // clamped value has no rounding of its own.
  cases.push_back(unary_case("clamp", [](Context& c, Tensor* a) { return clamp(c, a, -0.5f, 0.25f); }, {9, 7, 1, 1}, -1, 1,
                             [](double x) { return std::min(std::max(x, -0.5), 0.25); }));
  cases.push_back(unary_case("silu", silu, {11, 6, 1, 1}, -6, 6, [](double x) { return x / (1 + std::exp(-x)); }));
  // This is the tanh approximation of GELU, not the erf form; the two differ by far more than the
  // tolerance.
  cases.push_back(unary_case("gelu", gelu, {11, 6, 1, 1}, -5, 5, [](double x) {
    return 0.5 * x * (1 + std::tanh(std::sqrt(2 / M_PI) * (x + 0.044715 * x * x * x)));
  }));
  // expm1 keeps its digits near zero, where computing exp(x) and then subtracting 1 would cancel
  // most of them.
  cases.push_back(unary_case("elu", elu, {13, 3, 1, 1}, -4, 4, [](double x) { return x > 0 ? x : std::expm1(x); }));
  cases.push_back(unary_case("sqr", sqr, {5, 5, 1, 1}, -3, 3, [](double x) { return x * x; }));
  // The range starts at 0 because a negative input would give NaN, which no tolerance can accept.
  cases.push_back(unary_case("sqrt", sqrt, {5, 5, 1, 1}, 0, 9, [](double x) { return std::sqrt(x); }));
  cases.push_back(unary_case("sin", sin, {8, 3, 1, 1}, -7, 7, [](double x) { return std::sin(x); }));
  cases.push_back(unary_case("cos", cos, {8, 3, 1, 1}, -7, 7, [](double x) { return std::cos(x); }));

  // Normalises each of the 12 rows on its own. The variance divides by 37 and not by 36, and 37 is
  // odd, so a vector loop is left with a tail.
  cases.push_back({"norm_rows", [](Harness& h) {
                     Tensor* a = h.f32({37, 4, 3, 1}, 6, -3, 5);
                     return Built{norm(h.ctx, a, 1e-5f), rows_ref(h.values(*a), 37, [](const double* x, double* y) {
                                    double m = 0, v = 0;
                                    for (int i = 0; i < 37; ++i) m += x[i];
                                    m /= 37;
                                    for (int i = 0; i < 37; ++i) v += (x[i] - m) * (x[i] - m);
                                    v /= 37;
                                    // Epsilon sits inside the root. A constant row therefore gives
                                    // 0 / sqrt(1e-5) = 0 and not 0 / 0.
                                    for (int i = 0; i < 37; ++i) y[i] = (x[i] - m) / std::sqrt(v + 1e-5f);
                                  }, 37), 1e-5, 1e-5};
                   }});
  cases.push_back({"mean_and_sum_of_view", [](Harness& h) {
                     Tensor* a = h.f32({10, 6, 1, 1}, 7);
                     // Takes columns 3 to 9 of each 10-wide row and keeps the parent's row stride.
                     // An operation that assumed packed rows would drift into the wrong columns
                     // from the second row on.
                     Tensor* v = view_2d(h.ctx, a, 7, 6, a->nb[1], 3 * sizeof(float));
                     // Joins both reductions in one output. The sum is weighted by 10 to keep the
                     // two apart: a row sum of 7 must give 1 + 70 = 71.
                     Tensor* out = add(h.ctx, mean(h.ctx, v), scale(h.ctx, sum_rows(h.ctx, v), 10.0f));
                     return Built{out, rows_ref(h.values(*v), 7, [](const double* x, double* y) {
                                    double s = 0;
                                    for (int i = 0; i < 7; ++i) s += x[i];
                                    y[0] = s / 7 + 10 * s;
                                  }, 1)};
                   }});
  cases.push_back({"soft_max_f16_mask", [](Harness& h) {
                     const Shape ns{19, 3, 4, 1};
                     Tensor* a = h.f32(ns, 8, -4, 4);
                     std::vector<float> m(19 * 5);
                     // Row t leaves columns 0 to 10 + t open, so row 0 has 11 open entries and row
                     // 2 has 13. The mask has 5 rows though a has 3 per plane, and the last two
                     // must stay unused.
                     for (int t = 0; t < 5; ++t)
                       for (int k = 0; k < 19; ++k) m[t * 19 + k] = k > 10 + t ? -INFINITY : 0.0f;
                     Tensor* mask = h.input(DType::F16, {19, 5, 1, 1}, m);
                     const std::vector<double> x = h.values(*a);
                     std::vector<double> want(x.size());
                     for (std::size_t r = 0; r < x.size() / 19; ++r) {
                       // The mask has one plane for a's four, so its rows start again in each
                       // plane: row 7 of x is row 1 of plane 2 and uses mask row 1.
                       const int t = static_cast<int>(r % 3);
                       double top = -INFINITY, sum = 0;
                       // The scale applies to the scores before the mask is added. Taking the
                       // largest term out first makes the biggest exponential 1, so the sum can't
                       // overflow or vanish, and an entry at minus infinity contributes exactly 0.
                       for (int k = 0; k < 19; ++k) top = std::max(top, x[r * 19 + k] * 0.3f + m[t * 19 + k]);
                       for (int k = 0; k < 19; ++k) sum += std::exp(x[r * 19 + k] * 0.3f + m[t * 19 + k] - top);
                       for (int k = 0; k < 19; ++k) want[r * 19 + k] = std::exp(x[r * 19 + k] * 0.3f + m[t * 19 + k] - top) / sum;
                     }
                     return Built{soft_max(h.ctx, a, mask, 0.3f), want, 1e-6, 1e-5};
                   }});
  // With no open entry the usual formula ends in NaN, since minus infinity less minus infinity has
  // no value. The operation has to return zeros instead, so the expected row is written out and
  // not computed.
  cases.push_back({"soft_max_all_masked_row_is_zero", [](Harness& h) {
                     Tensor* a = h.f32({4, 1, 1, 1}, 9);
                     Tensor* mask = h.input(DType::F32, {4, 1, 1, 1}, std::vector<float>(4, -INFINITY));
                     return Built{soft_max(h.ctx, a, mask, 1.0f), {0, 0, 0, 0}};
                   }});
  cases.push_back({"rope_on_qkv_view", [](Harness& h) {
                     const int hd = 8, heads = 3, T = 4, dim = hd * heads;
                     Tensor* qkv = h.f32({3 * dim, T, 1, 1}, 10);
                     // Each row of qkv holds three runs of 24 values. The offset of dim floats
                     // selects the middle run, values 24 to 47, seen as 3 heads of 8, while steps
                     // stay a full 72-value row apart.
                     Tensor* q = view_3d(h.ctx, qkv, hd, heads, T, hd * sizeof(float), qkv->nb[1], dim * sizeof(float));
                     // One position per step, shared by its heads. Position 0 must leave the
                     // values as they are, and 4095 makes large angles, where rounding in float
                     // shows most.
                     std::vector<std::int32_t> pos{0, 7, 300, 4095};
                     Tensor* p = h.ints(kDTypeI32, {T, 1, 1, 1}, pos);
                     const std::vector<double> x = h.values(*q);
                     std::vector<double> want(x.size());
                     for (int t = 0; t < T; ++t)
                       for (int hh = 0; hh < heads; ++hh) {
                         // Start of one head's values in the packed copy x: step 2, head 1 begins
                         // at (2 * 3 + 1) * 8 = 56.
                         const std::size_t r = (static_cast<std::size_t>(t) * heads + hh) * hd;
                         for (int i = 0; i < hd / 2; ++i) {
                           // Pair i turns at 10000^(-2i/8), which is 1, 0.1, 0.01 and 0.001 for
                           // the four pairs. At position 300 the angles are 300, 30, 3 and 0.3
                           // radians.
                           const double th = pos[t] * std::pow(10000.0, -2.0 * i / hd);
                           // Pairs are adjacent values, 2i with 2i + 1, not one from each half of
                           // the head. Both lines read x and not want, so the first write can't
                           // disturb the second.
                           want[r + 2 * i] = x[r + 2 * i] * std::cos(th) - x[r + 2 * i + 1] * std::sin(th);
                           want[r + 2 * i + 1] = x[r + 2 * i] * std::sin(th) + x[r + 2 * i + 1] * std::cos(th);
                         }
                       }
                     return Built{rope(h.ctx, q, p, hd, 10000.0f), want, 1e-5, 1e-5};
                   }});
  cases.push_back({"rope_partial_dims", [](Harness& h) {
                     Tensor* a = h.f32({6, 2, 2, 1}, 11);
                     Tensor* p = h.ints(kDTypeI32, {2, 1, 1, 1}, std::vector<std::int32_t>{3, 5});
                     const std::vector<double> x = h.values(*a);
                     // Starts as a copy because only the first 2 of each row's 6 values are
                     // rotated; the other 4 must come through unchanged.
                     std::vector<double> want = x;
                     for (int r = 0; r < 4; ++r) {
                       // With two rotated values there is only pair 0, whose exponent is 0, so the
                       // angle is the position itself and the base of 500 has no effect. Rows 0
                       // and 1 belong to the first step, rows 2 and 3 to the second.
                       const double th = (r < 2 ? 3 : 5);
                       want[r * 6] = x[r * 6] * std::cos(th) - x[r * 6 + 1] * std::sin(th);
                       want[r * 6 + 1] = x[r * 6] * std::sin(th) + x[r * 6 + 1] * std::cos(th);
                     }
                     return Built{rope(h.ctx, a, p, 2, 500.0f), want};
                   }});
  for (int dim = 0; dim < 4; ++dim) {
    cases.push_back({"concat_dim" + std::to_string(dim), [dim](Harness& h) {
                       Shape na{3, 2, 2, 2}, nb = na;
                       // Only the joined dimension may differ between the inputs. A different
                       // extent there shows a mix-up of the two: the result is 3 + 4 = 7 long for
                       // dim 0 and 2 + 4 = 6 for the others.
                       nb[dim] = 4;
                       Tensor* a = h.f32(na, 12);
                       Tensor* b = h.f32(nb, 13);
                       const std::vector<double> x = h.values(*a), y = h.values(*b);
                       Shape no = na;
                       no[dim] += nb[dim];
                       std::vector<double> want;
                       for (std::int64_t i3 = 0; i3 < no[3]; ++i3)
                         for (std::int64_t i2 = 0; i2 < no[2]; ++i2)
                           for (std::int64_t i1 = 0; i1 < no[1]; ++i1)
                             for (std::int64_t i0 = 0; i0 < no[0]; ++i0) {
                               std::int64_t idx[4] = {i0, i1, i2, i3};
                               if (idx[dim] < na[dim]) {
                                 want.push_back(x[flat(na, i0, i1, i2, i3)]);
                               } else {
                                 // Past a's end the index is moved back into b's own range: for
                                 // dim 0, output column 5 is column 5 - 3 = 2 of b.
                                 idx[dim] -= na[dim];
                                 want.push_back(y[flat(nb, idx[0], idx[1], idx[2], idx[3])]);
                               }
                             }
                       return Built{concat(h.ctx, a, b, dim), want};
                     }});
  }
  cases.push_back({"repeat_first_step", [](Harness& h) {
                     Tensor* x = h.f32({5, 3, 1, 1}, 14);
                     // One value wide and three rows high, with x's row stride: the first step of
                     // each channel, which is then repeated over 4 steps. The expected values are
                     // v[0], v[5] and v[10], four times each.
                     Tensor* first = view_3d(h.ctx, x, 1, 3, 1, x->nb[1], x->nb[1] * 3, 0);
                     Tensor* shape = h.ctx.new_tensor_3d(DType::F32, 4, 3, 1);
                     const std::vector<double> v = h.values(*x);
                     std::vector<double> want;
                     for (int c = 0; c < 3; ++c)
                       for (int t = 0; t < 4; ++t) want.push_back(v[c * 5]);
                     return Built{repeat(h.ctx, first, *shape), want};
                   }});
  cases.push_back({"pad_ext_left_right", [](Harness& h) {
                     Tensor* x = h.f32({3, 2, 1, 1}, 15);
                     const std::vector<double> v = h.values(*x);
                     std::vector<double> want;
                     // Padding applies to each row and not to the array as a whole: a row a b c
                     // becomes 0 0 0 0 a b c 0.
                     for (int r = 0; r < 2; ++r) {
                       want.insert(want.end(), {0, 0, 0, 0});
                       want.insert(want.end(), v.begin() + r * 3, v.begin() + r * 3 + 3);
                       want.push_back(0);
                     }
                     return Built{pad_ext(h.ctx, x, 4, 1), want};
                   }});
  cases.push_back({"cont_of_permute", [](Harness& h) {
                     Tensor* x = h.f32({4, 3, 5, 2}, 16);
                     // No dimension stays in its place, so cont has to use all four strides to
                     // write the elements in the logical order that values reads.
                     Tensor* p = permute(h.ctx, x, 2, 0, 3, 1);
                     return Built{cont(h.ctx, p), h.values(*p)};
                   }});
  cases.push_back({"cpy_f32_to_f16_reshaped", [](Harness& h) {
                     // The range goes past 65504, the largest finite half, so overflow is
                     // converted too. Source and target differ in shape but both hold 24 elements,
                     // which are paired in logical order. The reference uses the same conversion
                     // pair, hence zero tolerance.
                     Tensor* x = h.f32({6, 4, 1, 1}, 17, -70000, 70000);
                     Tensor* dst = h.ctx.new_tensor_2d(DType::F16, 8, 3);
                     std::vector<double> want;
                     for (double v : h.values(*transpose(h.ctx, x))) want.push_back(fp16_to_fp32(fp32_to_fp16(static_cast<float>(v))));
                     return Built{cpy(h.ctx, transpose(h.ctx, x), dst), want, 0, 0};
                   }});
  // Each half is exactly representable as a float, so widening must not change anything.
  cases.push_back({"cpy_f16_to_f32", [](Harness& h) {
                     Tensor* x = h.input(DType::F16, {9, 2, 1, 1}, testing::random_values(18, 18));
                     Tensor* dst = h.ctx.new_tensor_2d(DType::F32, 9, 2);
                     return Built{cpy(h.ctx, x, dst), h.values(*x), 0, 0};
                   }});
  for (DType type : {DType::F32, DType::F16, DType::BF16, DType::Q8_0, DType::Q4_K, DType::Q6_K}) {
    cases.push_back({std::string("get_rows_") + std::string(tensor_type_name(type)), [type](Harness& h) {
                       // A row must be made of whole blocks. Types with blocks of 256 get 512
                       // columns, two blocks, and the others get 64.
                       const std::int64_t k = type_block_size(type) == 256 ? 512 : 64;
                       Tensor* table = h.input(type, {k, 7, 1, 1}, testing::random_values(7 * k, 19));
                       // Takes the last and the first of the 7 rows, out of order and with one
                       // repeated, so the rows can't be treated as a sorted or unique set.
                       Tensor* ids = h.ints(kDTypeI32, {4, 1, 1, 1}, std::vector<std::int32_t>{6, 0, 6, 3});
                       // Read back after the table was stored in its type, so the loss from
                       // quantising is already in the reference and the looked-up rows must match
                       // exactly.
                       const std::vector<double> v = h.values(*table);
                       std::vector<double> want;
                       for (int id : {6, 0, 6, 3}) want.insert(want.end(), v.begin() + id * k, v.begin() + (id + 1) * k);
                       return Built{get_rows(h.ctx, table, ids), want, 0, 0};
                     }});
  }
  cases.push_back({"set_rows_f16_cache_then_view", [](Harness& h) {
                     Tensor* cache = h.input(DType::F16, {6, 8, 1, 1}, std::vector<float>(48, 0.0f));
                     Tensor* vals = h.f32({6, 3, 1, 1}, 20);
                     Tensor* idx = h.ints(kDTypeI64, {3, 1, 1, 1}, std::vector<std::int64_t>{5, 1, 2});
                     Tensor* written = set_rows(h.ctx, cache, vals, idx);
                     // The view hangs on the result of set_rows and not on cache, which makes the
                     // write something the output depends on. It covers rows 0 to 5 of 8, so row
                     // 5, the highest one written, is just inside.
                     Tensor* head = view_2d(h.ctx, written, 6, 6, written->nb[1], 0);
                     const std::vector<double> v = h.values(*vals);
                     std::vector<double> want(36, 0.0);
                     const int rows[] = {5, 1, 2};
                     // Row j of vals lands in cache row rows[j], rounded to a half on the way.
                     // Rows 0, 3 and 4 are not named and must keep their zeros.
                     for (int j = 0; j < 3; ++j)
                       for (int i = 0; i < 6; ++i)
                         want[rows[j] * 6 + i] = fp16_to_fp32(fp32_to_fp16(static_cast<float>(v[j * 6 + i])));
                     return Built{cont(h.ctx, head), want, 0, 0};
                   }});
  struct ConvShape {
    int t, cin, cout, k, stride, pad, dil, batch;
  };
  // 300 steps in two batches: many row blocks, cut differently for one thread and for three.
  for (const ConvShape cs : {ConvShape{20, 3, 5, 3, 1, 0, 1, 1}, ConvShape{33, 4, 2, 7, 2, 3, 1, 2},
                             ConvShape{25, 2, 13, 3, 1, 0, 3, 1}, ConvShape{9, 1, 1, 1, 1, 0, 1, 1},
                             ConvShape{300, 4, 6, 3, 1, 1, 1, 2}}) {
    // The batch, the channels and the padding are not in the name, so a new shape needs another
    // length, kernel, stride or dilation to stay unique.
    cases.push_back({"conv_1d_t" + std::to_string(cs.t) + "_k" + std::to_string(cs.k) + "_s" + std::to_string(cs.stride) +
                         "_d" + std::to_string(cs.dil),
                     [cs](Harness& h) {
                       Tensor* w = h.input(DType::F16, {cs.k, cs.cin, cs.cout, 1},
                                           testing::random_values(static_cast<std::size_t>(cs.k * cs.cin * cs.cout), 21));
                       Tensor* x = h.f32({cs.t, cs.cin, cs.batch, 1}, 22);
                       // The weights are read back after their rounding to half precision; using
                       // the generated floats would count that rounding as an error of the
                       // convolution.
                       const std::vector<double> wv = h.values(*w), xv = h.values(*x);
                       // Output steps: length 33 with kernel 7, stride 2 and padding 3 gives (33 +
                       // 6 - 6 - 1) / 2 + 1 = 17. Length 25 with kernel 3 and dilation 3 gives 19.
                       const int to = (cs.t + 2 * cs.pad - cs.dil * (cs.k - 1) - 1) / cs.stride + 1;
                       std::vector<double> want;
                       for (int b = 0; b < cs.batch; ++b)
                         for (int o = 0; o < cs.cout; ++o)
                           for (int t = 0; t < to; ++t) {
                             double s = 0;
                             for (int c = 0; c < cs.cin; ++c)
                               for (int j = 0; j < cs.k; ++j) {
                                 // Position in the unpadded input. With padding 3 the first tap is
                                 // at -3; positions outside the signal count as zero and are
                                 // skipped. The kernel is not flipped.
                                 const int at = t * cs.stride + j * cs.dil - cs.pad;
                                 if (at >= 0 && at < cs.t)
                                   s += wv[(o * cs.cin + c) * cs.k + j] * xv[(b * cs.cin + c) * cs.t + at];
                               }
                             want.push_back(s);
                           }
                       return Built{conv_1d(h.ctx, w, x, cs.stride, cs.pad, cs.dil), want, 1e-5, 1e-5};
                     }});
  }
  struct Col2imShape {
    int k, c, t, s, pad;
  };
  // 70 frames: more than one block of frames, the last one partial.
  for (const Col2imShape cs : {Col2imShape{4, 3, 5, 2, 0}, Col2imShape{4, 3, 5, 2, 1}, Col2imShape{6, 5, 70, 3, 2}}) {
    cases.push_back({"col2im_1d_t" + std::to_string(cs.t) + "_pad" + std::to_string(cs.pad), [cs](Harness& h) {
                       const int k = cs.k, c = cs.c, t = cs.t, s = cs.s, pad = cs.pad;
                       Tensor* cols = h.f32({k * c, t, 1, 1}, 23);
                       const std::vector<double> v = h.values(*cols);
                       // Length after trimming pad samples at both ends: 5 frames with stride 2
                       // and kernel 4 give 12 samples, or 10 with pad 1.
                       const int len = (t - 1) * s + k - 2 * pad;
                       std::vector<double> want(static_cast<std::size_t>(len * c), 0.0);
                       for (int ch = 0; ch < c; ++ch)
                         for (int f = 0; f < t; ++f)
                           for (int j = 0; j < k; ++j) {
                             const int at = f * s + j - pad;
                             // Added and not assigned, because frames overlap when k exceeds s:
                             // with stride 2 and no padding, sample 2 gets tap 2 of frame 0 and
                             // tap 0 of frame 1. A frame stores its k taps channel after channel.
                             if (at >= 0 && at < len) want[ch * len + at] += v[f * k * c + ch * k + j];
                           }
                       return Built{col2im_1d(h.ctx, cols, s, c, pad), want};
                     }});
  }
  return cases;
}

class OpsTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(OpsTest, MatchesFloat64Reference) {
  Harness h;
  Built b = GetParam().build(h);
  // A rejected shape shows up here as a null output, and the context's message says which
  // operation refused it. The test must stop, since there is nothing to compute.
  ASSERT_NE(b.out, nullptr) << h.ctx.error();
  const std::vector<float> got = h.compute(b.out);
  ASSERT_EQ(h.status, Status::Success);
  testing::expect_near_all(got, b.want, b.abs_tol, b.rel_tol, GetParam().name.c_str());
}

// Compares bits and not values within a tolerance: how rows are shared among threads must not
// change the order in which a sum is formed. Each harness has its own context, so the case is
// built twice.
TEST_P(OpsTest, SameBitsOnOneAndThreeThreads) {
  Harness one(1);
  Harness three(3);
  Built b1 = GetParam().build(one);
  Built b3 = GetParam().build(three);
  ASSERT_NE(b1.out, nullptr);
  ASSERT_NE(b3.out, nullptr);
  const std::vector<float> r1 = one.compute(b1.out);
  const std::vector<float> r3 = three.compute(b3.out);
  // Sizes are checked first because memcmp reads r1's length from both buffers.
  ASSERT_EQ(r1.size(), r3.size());
  EXPECT_EQ(std::memcmp(r1.data(), r3.data(), r1.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, OpsTest, ::testing::ValuesIn(op_cases()),
                         [](const ::testing::TestParamInfo<OpCase>& p) { return p.param.name; });

// Contiguous rows take the kernel sets' own GELU and ELU rows; a row of 19 values has a vector
// body and a tail. Values from far below exp's range to far above it, and around ELU's switch
// from its series to exp - 1 at -0.5.
TEST(OpsRows, GeluAndEluRowsMatchFloat64OnBothKernelSets) {
  const std::vector<float> x = {-120.0f, -88.5f, -20.0f, -7.2f, -4.7f, -1.0f, -0.5001f, -0.5f, -0.4999f, -1e-3f,
                                -1e-7f,  0.0f,   1e-7f,  0.3f,  1.0f,  4.7f,  30.0f,    100.0f, -0.25f};
  // Equal to 0.5 * v * (1 + tanh(u)), but for very negative v that form cancels to 0 while this
  // one keeps its relative precision, which the tight bound below needs.
  const auto gelu_want = [](double v) {
    const double u = std::sqrt(2 / M_PI) * (v + 0.044715 * v * v * v);
    return v / (1 + std::exp(-2 * u));
  };
  // Auto leaves the choice of kernels to the backend, so a failure message prints the set that was
  // in fact used.
  for (Isa isa : {Isa::Scalar, Isa::Auto}) {
    for (const bool is_gelu : {true, false}) {
      Harness h(1, isa);
      // The second row is the first one negated, so each magnitude is tried with both signs and
      // both rows have the 19-value length.
      Tensor* a = h.input(DType::F32, {static_cast<std::int64_t>(x.size()), 2, 1, 1}, [&] {
        std::vector<float> two(x);
        for (float v : x) two.push_back(-v);
        return two;
      }());
      const std::vector<float> got = h.compute(is_gelu ? gelu(h.ctx, a) : elu(h.ctx, a));
      ASSERT_EQ(h.status, Status::Success);
      ASSERT_EQ(got.size(), 2 * x.size());
      // The floor of 1e-30 in the bound is for results too small for a float: GELU at -20 is
      // around 1e-260 in double, and a float 0 must pass.
      for (std::size_t i = 0; i < got.size(); ++i) {
        const double v = i < x.size() ? x[i] : -x[i - x.size()];
        const double want = is_gelu ? gelu_want(v) : (v > 0 ? v : std::expm1(v));
        // GELU's float argument u carries a rounding that e^(-2u) magnifies by 2|u|.
        EXPECT_NEAR(got[i], want, (is_gelu ? 2e-6 : 4e-7) * std::abs(want) + 1e-30)
            << isa_name(h.backend().isa()) << (is_gelu ? " gelu(" : " elu(") << v << ")";
      }
    }
  }
}

// A failed operation returns null and leaves its message in the context, where later failures do
// not replace it. The cause of a broken graph can therefore still be read at its end.
TEST(OpsErrors, BadShapesReturnNullAndRecordTheFirstError) {
  Context ctx;
  Tensor* a = ctx.new_tensor_2d(DType::F32, 8, 4);
  Tensor* b = ctx.new_tensor_2d(DType::F32, 6, 4);
  EXPECT_EQ(mul_mat(ctx, a, b), nullptr);
  EXPECT_FALSE(ctx.ok());
  // A copy of the text, so the comparison after the next failure is with the message as it was
  // now.
  const std::string first = ctx.error();
  EXPECT_NE(first.find("mul_mat"), std::string::npos);
  EXPECT_EQ(add(ctx, a, b), nullptr);
  EXPECT_EQ(ctx.error(), first);
  // Null goes in and null comes out, so a chain of operations needs just one check at its end.
  EXPECT_EQ(silu(ctx, nullptr), nullptr);
  // 5 * 5 = 25 elements can't stand for 32. The lines below ask for a fifth row of four, use one
  // axis twice, and put a kernel of 9 over 5 unpadded steps.
  EXPECT_EQ(reshape_2d(ctx, a, 5, 5), nullptr);
  EXPECT_EQ(view_2d(ctx, a, 8, 5, a->nb[1], 0), nullptr);
  EXPECT_EQ(permute(ctx, a, 0, 0, 1, 2), nullptr);
  EXPECT_EQ(conv_1d(ctx, ctx.new_tensor_3d(DType::F16, 9, 4, 2), ctx.new_tensor_3d(DType::F32, 5, 4, 1), 1, 0, 1), nullptr);
}

// The shapes are valid, so the graph builds; the bad index is data and can only be noticed while
// computing. With 3 rows the valid indices are 0 to 2, so 3 is the first one outside.
TEST(OpsErrors, RowIndexOutOfRangeFailsTheCompute) {
  Harness h;
  Tensor* table = h.f32({4, 3, 1, 1}, 1);
  Tensor* ids = h.ints(kDTypeI32, {2, 1, 1, 1}, std::vector<std::int32_t>{1, 3});
  const std::vector<float> got = h.compute(get_rows(h.ctx, table, ids));
  EXPECT_EQ(h.status, Status::Failed);
}

}  // namespace
}  // namespace ops_test
}  // namespace qv::voice_native_sys
