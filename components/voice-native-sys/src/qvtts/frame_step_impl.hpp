// qv/voice_native_sys/qvtts/frame_step_impl.hpp - one frame of speech: the previous latent read
// by LatentLM at the next position, its end-of-speech logit, and the next latent drawn by the
// flow head from noise in `lsd_steps` Euler steps.
// Lives on: the synthesis thread, under the context's mutex.
// Errors: false with the last error set ("step: graph allocation failed", "step: graph compute
// failed on CPU").
#pragma once

#include <cstdint>
#include <span>

#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys::qvtts {

struct FrameStepOutput {
  float eos = 0.0f;
  std::span<float> next_latent;  // ldim values, filled by the step
  std::span<float> hidden;       // dim values when wanted, else empty
};

// Cache rows 0 .. k - 1 must hold what came before; the step writes row k of every layer.
[[nodiscard]] bool run_frame_step(qvt_context& c, std::span<const float> latent, std::span<const float> noise,
                                  std::int32_t k, int lsd_steps, FrameStepOutput& out);

// The attention window of position k: the multiple of 256 above k, at most the cache's rows.
[[nodiscard]] std::int64_t step_window(std::int32_t k, std::int32_t capacity);

}  // namespace qv::voice_native_sys::qvtts
