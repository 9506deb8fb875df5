// qv/voice_runtime/loudness.hpp - integrated loudness of mono audio (EBU R128, BS.1770 gating).
//
// Lives on: any thread (pure function over libebur128).
// Errors: qv::voice_core::VoiceError (Synthesis "ebur128: {}" when the meter refuses the rate or the
// samples). Silence and audio too short to gate give minus infinity.
#pragma once

#include "qv/voice_core/error.hpp"

#include <cstdint>
#include <expected>
#include <span>

namespace qv::voice_runtime {

[[nodiscard]] std::expected<double, voice_core::VoiceError> integrated_loudness(std::span<const float> samples,
                                                                              std::uint32_t sample_rate);

}  // namespace qv::voice_runtime
