// qv/voice_native_sys/kernels/rows.cpp - per-row normalisation, sums, means, softmax and
// rotary embedding. Sums run in double precision in index order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "compute_impl.hpp"
#include "elements_impl.hpp"
#include "ops_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Steps by the tensor's own byte stride, so source rows may have gaps between elements. The
// results below are written through plain float pointers instead, which needs contiguous output
// rows.
float at(const Tensor& t, const std::uint8_t* row, std::int64_t i) {
  return load_f32(row + static_cast<std::size_t>(i) * t.nb[0]);
}

}  // namespace

// Takes three passes over each row: mean, then variance about that mean (divided by n, not n - 1),
// then the shifted and scaled values. With eps near 0, the row 1, 3 has mean 2 and variance 1 and
// becomes about -1, 1.
void forward_norm(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const double eps = param_f(node, 0);
  const std::int64_t n = a.ne[0];
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* x = row_ptr(a, ri.i1, ri.i2, ri.i3);
      auto* out = reinterpret_cast<float*>(row_ptr(node, ri.i1, ri.i2, ri.i3));
      double sum = 0.0;
      for (std::int64_t i = 0; i < n; ++i) sum += at(a, x, i);
      const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
      double var = 0.0;
      for (std::int64_t i = 0; i < n; ++i) {
        const double d = at(a, x, i) - mean;
        var += d * d;
      }
      var = n > 0 ? var / static_cast<double>(n) : 0.0;
      // eps is added under the root, so with a positive eps a constant row, whose variance is 0,
      // gives zeros instead of 0 times infinity.
      const double inv = 1.0 / std::sqrt(var + eps);
      for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<float>((at(a, x, i) - mean) * inv);
    }
  });
}

// Collapses each row to one float; an empty row gives 0 for the sum and the mean alike.
void forward_row_reduce(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const std::int64_t n = a.ne[0];
  const bool take_mean = node.op == Op::Mean;
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* x = row_ptr(a, ri.i1, ri.i2, ri.i3);
      double sum = 0.0;
      for (std::int64_t i = 0; i < n; ++i) sum += at(a, x, i);
      if (take_mean && n > 0) sum /= static_cast<double>(n);
      store_f32(row_ptr(node, ri.i1, ri.i2, ri.i3), static_cast<float>(sum));
    }
  });
}

void forward_soft_max(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor* mask = node.src[1];
  const float scale = param_f(node, 0);
  const std::int64_t n = a.ne[0];
  constexpr float kNegInf = -std::numeric_limits<float>::infinity();
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* x = row_ptr(a, ri.i1, ri.i2, ri.i3);
      // The mask repeats over dimensions 2 and 3 through the remainders, but i1 is used as it is,
      // so the mask needs a row for every i1 of the node.
      const std::uint8_t* m = mask != nullptr ? row_ptr(*mask, ri.i1, ri.i2 % mask->ne[2], ri.i3 % mask->ne[3]) : nullptr;
      auto* out = reinterpret_cast<float*>(row_ptr(node, ri.i1, ri.i2, ri.i3));
      float top = kNegInf;
      for (std::int64_t i = 0; i < n; ++i) {
        // Only the score is scaled; the mask value is added afterwards at full weight.
        float v = at(a, x, i) * scale;
        if (m != nullptr) v += load_float(mask->type, m + static_cast<std::size_t>(i) * mask->nb[0]);
        out[i] = v;
        top = std::max(top, v);
      }
      // With every entry masked to minus infinity, out[i] - top would be NaN, so the row becomes
      // zeros. An empty row also leaves here, before the division by a zero sum.
      if (top == kNegInf) {
        for (std::int64_t i = 0; i < n; ++i) out[i] = 0.0f;
        continue;
      }
      double sum = 0.0;
      for (std::int64_t i = 0; i < n; ++i) {
        // Subtracting the largest score makes the top exponent 0, so exp cannot overflow for
        // finite scores: 1000, 1000 becomes 1, 1 and then 0.5, 0.5.
        out[i] = std::exp(out[i] - top);
        sum += out[i];
      }
      const auto inv = static_cast<float>(1.0 / sum);
      for (std::int64_t i = 0; i < n; ++i) out[i] *= inv;
    }
  });
}

// Rotates neighbouring elements 2i and 2i + 1 as a pair, by the row's position times the pair's
// frequency. Positions are read as contiguous int32 values, one per index of dimension 2.
void forward_rope(const ComputeParams& p, Tensor& node) {
  const Tensor& a = *node.src[0];
  const Tensor& pos = *node.src[1];
  const int dims = param_i(node, 0);
  const double base = param_f(node, 1);
  const std::int64_t n = a.ne[0];
  const auto* positions = static_cast<const std::int32_t*>(pos.data);
  // The heads of one position share their angles: the cosines and sines are made once per
  // position, from frequencies made once per node.
  const auto pairs = static_cast<std::size_t>(std::max(dims / 2, 0));
  std::vector<double> freq(pairs);
  std::vector<double> cosines(pairs);
  std::vector<double> sines(pairs);
  // With dims 4 and base 10000 the frequencies are 1 and 0.01, so later pairs turn more slowly.
  for (std::size_t i = 0; i < pairs; ++i) freq[i] = std::pow(base, -2.0 * static_cast<double>(i) / dims);
  // No row has index -1, so the first row always fills the tables.
  std::int64_t angles_of = -1;
  p.each(n_rows(node), [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t r = first; r < last; ++r) {
      const RowIndex ri = row_index(node, r);
      const std::uint8_t* x = row_ptr(a, ri.i1, ri.i2, ri.i3);
      auto* out = reinterpret_cast<float*>(row_ptr(node, ri.i1, ri.i2, ri.i3));
      if (ri.i2 != angles_of) {
        const double position = positions[ri.i2];
        for (std::size_t i = 0; i < pairs; ++i) {
          const double theta = position * freq[i];
          cosines[i] = std::cos(theta);
          sines[i] = std::sin(theta);
        }
        angles_of = ri.i2;
      }
      for (std::size_t i = 0; i < pairs; ++i) {
        const double c = cosines[i];
        const double s = sines[i];
        // Both inputs are read before either output is stored, since each output needs both.
        const double x0 = at(a, x, static_cast<std::int64_t>(2 * i));
        const double x1 = at(a, x, static_cast<std::int64_t>(2 * i + 1));
        out[2 * i] = static_cast<float>(x0 * c - x1 * s);
        out[2 * i + 1] = static_cast<float>(x0 * s + x1 * c);
      }
      // Elements from dims onward are copied without rotation.
      for (std::int64_t i = dims; i < n; ++i) out[i] = at(a, x, i);
    }
  });
}

}  // namespace qv::voice_native_sys
