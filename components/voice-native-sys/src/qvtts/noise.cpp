// qv/voice_native_sys/qvtts/noise.cpp - the flow head's noise draw.
#include <cmath>

#include "qvtts/noise_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Fills a span with uniforms in [0, 1), which are multiples of 2^-24 that a float holds exactly,
// and reshapes them in place into Gaussian values.
float uniform(NoiseGenerator& g) { return static_cast<float>(g() & 0xFFFFFFu) * 0x1p-24f; }

void box_muller(std::span<float> block, float sigma) {
  constexpr std::size_t half = kNoiseBlock / 2;
  for (std::size_t j = 0; j < half; ++j) {
    // The uniform is below 1, so the logarithm's argument stays in (0, 1] and the result is
    // finite.
    const float r = std::sqrt(-2.0f * std::log(1.0f - block[j]));
    const float theta = 6.2831855f * block[j + half];
    block[j] = r * std::cos(theta) * sigma;
    block[j + half] = r * std::sin(theta) * sigma;
  }
}

}  // namespace

void draw_noise(NoiseGenerator& generator, std::span<float> out, float sigma) {
  for (float& v : out) v = uniform(generator);
  std::size_t start = 0;
  for (; start + kNoiseBlock <= out.size(); start += kNoiseBlock) box_muller(out.subspan(start, kNoiseBlock), sigma);
  if (start == out.size()) return;
  // With 20 values, places 4 to 19 are redrawn, replacing 12 finished ones.
  std::span<float> last = out.last(kNoiseBlock);
  for (float& v : last) v = uniform(generator);
  box_muller(last, sigma);
}

}  // namespace qv::voice_native_sys::qvtts
