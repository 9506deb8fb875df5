// qv/voice_runtime/engines/voice_states.hpp - the engine voice for a profile, cached per engine.
//
// `reload_voice_state` gets the engine of (language, quality) from the pool, then the voice: a
// cached one of that engine, a built-in pack voice made by name, or a cloned voice made from its
// saved state file for that engine. The voice is cached with the engine's pool entry.
// Lives on: any thread (the pool guards the cache).
// Errors: qv::voice_core::VoiceError from the pool, the engine, or InvalidInput for a cloned
// voice without a state file for this engine.
#pragma once

#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/engines/engine_pool.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <expected>
#include <utility>

namespace qv::voice_runtime {

struct EngineVoice {
  EngineHandle engine;
  voice_engine::VoiceHandle voice;
};

[[nodiscard]] std::expected<EngineVoice, voice_core::VoiceError> reload_voice_state(
    EnginePool& pool, voice_core::Lang lang, voice_core::Quality quality, const voice_core::VoiceProfile& profile,
    const VoiceStore& store);

}  // namespace qv::voice_runtime
