// qv/voice_native_sys/qvtts/resample_impl.hpp - the windowed-sinc resampler that brings
// reference audio to the model's rate before the voice is cloned.
// Lives on: the calling thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::voice_native_sys::qvtts {

// L phases of K taps each, stepping M input samples per L outputs, over t samples either side.
struct ResamplerPlan {
  std::int64_t phases;      // L
  std::int64_t step;        // M
  std::int64_t half_width;  // t
  std::int64_t taps;        // K = M + 2t
  double cutoff;            // min(M, L) x 0.99
};

[[nodiscard]] ResamplerPlan resampler_plan(std::int32_t input_rate, std::int32_t output_rate);

// ceil(count x output / input) samples; nothing (after a log line) when memory runs out.
[[nodiscard]] std::optional<std::vector<float>> resample_reference_audio(const float* samples, std::int64_t count,
                                                                         std::int32_t input_rate,
                                                                         std::int32_t output_rate);

}  // namespace qv::voice_native_sys::qvtts
