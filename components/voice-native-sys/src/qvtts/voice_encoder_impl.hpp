// qv/voice_native_sys/qvtts/voice_encoder_impl.hpp - the Codec encoder graph that turns
// reference audio at the model's rate into prompt frames of LatentLM's width.
// Lives on: the cloning thread, under the context's mutex.
// Errors: false with the last error set ("voice encode: graph allocation failed", "voice
// encode: graph compute failed on CPU").
#pragma once

#include <vector>

#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// `samples` a whole number of frames long; `frames` receives E x flow.dim values.
[[nodiscard]] bool encode_reference_audio(qvt_context& c, const std::vector<float>& samples,
                                          std::vector<float>& frames);

}  // namespace qv::voice_native_sys::qvtts
