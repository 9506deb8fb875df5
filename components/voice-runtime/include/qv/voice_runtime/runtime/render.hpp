// qv/voice_runtime/runtime/render.hpp - one text synthesised into a caller's sample sink.
//
// The voice is resolved before any engine loads; the engine comes from the shared pool with the
// voice ready on it. The speed factor is clamped to 0.7 .. 1.5 (1.0 when not finite) and stretches
// only when it differs from 1.0 by 0.01 or more; mastering applies only when given. Without either
// the engine writes straight into the sink and its statistics are returned as they are; with them
// the audio passes the post chain, which is flushed at the end, and the statistics count what
// reached the sink. A sink that answers false stops the synthesis (the engine's cancellation
// error), or during the flush gives Cancelled.
// Lives on: the caller's thread, which it blocks; calls may run at once on several threads.
// Errors: qv::voice_core::VoiceError (resolution, engine loading, synthesis, Cancelled).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/synth_options.hpp"
#include "qv/voice_dsp/master_config.hpp"
#include "qv/voice_engine/tts_engine.hpp"

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::voice_runtime {

class VoiceRuntime;

// A sink that appends every block to `into` and always goes on.
[[nodiscard]] voice_engine::ChunkSink collect_samples(std::vector<float>& into);

// `quality` none: the runtime's configured quality.
[[nodiscard]] std::expected<voice_engine::SynthStats, voice_core::VoiceError> render_text(
    const VoiceRuntime& runtime, std::string_view text, voice_core::Lang lang, std::string_view voice_id,
    std::optional<voice_core::Quality> quality, const voice_core::SynthOptions& options, float speed,
    const std::optional<voice_dsp::MasterConfig>& master, const voice_engine::ChunkSink& sink);

}  // namespace qv::voice_runtime
