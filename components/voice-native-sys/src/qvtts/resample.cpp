// qv/voice_native_sys/qvtts/resample.cpp - polyphase resampling with a cos²-windowed sinc.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <numeric>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/resample_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Converts audio between two rates by convolving it with a precomputed table of low-pass filters,
// one row per output phase. The plan fixes the table's shape and the zero padding, so the table
// and the convolution loop must use the same plan.
constexpr double kWindowSpan = 6.0;

std::vector<float> filter_table(const ResamplerPlan& p) {
  std::vector<float> table(static_cast<std::size_t>(p.phases * p.taps));
  const auto m = static_cast<double>(p.step);
  const auto l = static_cast<double>(p.phases);
  for (std::int64_t phase = 0; phase < p.phases; ++phase) {
    for (std::int64_t k = 0; k < p.taps; ++k) {
      // x is the distance from tap k to the output instant, in units of the cutoff. Clamping to
      // the span puts distant taps on the window's zero, so they add practically nothing.
      double x = p.cutoff * (static_cast<double>(k - p.half_width) / m - static_cast<double>(phase) / l);
      x = std::clamp(x, -kWindowSpan, kWindowSpan);
      const double window = std::cos(std::numbers::pi * x / (2.0 * kWindowSpan));
      const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      // The factor cutoff / m keeps the gain near one, since the taps then sum to about 1.
      table[static_cast<std::size_t>(phase * p.taps + k)] = static_cast<float>(p.cutoff / m * window * window * sinc);
    }
  }
  return table;
}

}  // namespace

// Both rates must be above zero. For 44100 to 24000 the divisor is 300, giving 80 phases, step
// 147, cutoff 79.2, half width 12 and 171 taps.
ResamplerPlan resampler_plan(std::int32_t input_rate, std::int32_t output_rate) {
  const std::int64_t g = std::gcd(std::int64_t{input_rate}, std::int64_t{output_rate});
  ResamplerPlan p{};
  p.phases = output_rate / g;
  p.step = input_rate / g;
  p.cutoff = static_cast<double>(std::min(p.step, p.phases)) * 0.99;
  p.half_width = static_cast<std::int64_t>(std::ceil(kWindowSpan * static_cast<double>(p.step) / p.cutoff));
  p.taps = p.step + 2 * p.half_width;
  return p;
}

std::optional<std::vector<float>> resample_reference_audio(const float* samples, std::int64_t count,
                                                           std::int32_t input_rate, std::int32_t output_rate) {
  const ResamplerPlan p = resampler_plan(input_rate, output_rate);
  const auto n_out = static_cast<std::int64_t>(
      std::ceil(static_cast<double>(count) * static_cast<double>(output_rate) / static_cast<double>(input_rate)));
  std::vector<float> out;
  std::vector<float> padded;
  try {
    out.resize(static_cast<std::size_t>(n_out));
    padded.assign(static_cast<std::size_t>(count + p.step + 2 * p.half_width), 0.0f);
  } catch (const std::bad_alloc&) {
    qvt_log(QVT_LOG_INFO, "[Resample] OOM output buffer");
    return std::nullopt;
  }
  // The leading half_width zeros align tap half_width with the block's first input sample; the
  // trailing zeros let the last outputs read past the end.
  std::copy(samples, samples + count, padded.begin() + p.half_width);
  const std::vector<float> table = filter_table(p);
  for (std::int64_t n = 0; n < n_out; ++n) {
    // Each group of `phases` outputs shares one input block, and the phase supplies the offset.
    // With 80 phases and step 147, output 81 starts at 147 and uses row 1.
    const std::int64_t first = p.step * (n / p.phases);
    const float* coefficients = table.data() + (n % p.phases) * p.taps;
    const std::int64_t taps = std::min<std::int64_t>(p.taps, static_cast<std::int64_t>(padded.size()) - first);
    float acc = 0.0f;
    for (std::int64_t k = 0; k < taps; ++k) acc += padded[static_cast<std::size_t>(first + k)] * coefficients[k];
    out[static_cast<std::size_t>(n)] = acc;
  }
  return out;
}

}  // namespace qv::voice_native_sys::qvtts
