// qv/voice_native_sys/qvtts/codec_decoder_impl.hpp - the streaming Codec decoder: latent frames
// in, samples out, every stage that looks back in time carrying its history in the Codec state.
// Lives on: the synthesis thread, under the context's mutex.
// Errors: false with the last error set ("decode: graph allocation failed", "decode: graph
// compute failed on CPU"); the state may then be half updated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Decodes n frames (n x ldim values, frame after frame) into n x samples-per-frame samples.
[[nodiscard]] bool codec_decode(qvt_context& c, std::span<const float> latents, std::int32_t n,
                                std::vector<float>& samples);

// Clears every state to zero and restarts the decoded position at 0.
void codec_reset(qvt_context& c);

// The decoder transformer's mask for `rows` new positions from `position` on, behind a state of
// `window` keys: [window + rows, rows], 0 where the key may be attended, -infinity elsewhere.
[[nodiscard]] std::vector<float> decoder_mask(std::int64_t position, std::int64_t window, std::int64_t rows);

}  // namespace qv::voice_native_sys::qvtts
