// qv/voice_runtime/engines/voice_states.hpp - the engine voice for a profile, cached per engine.
//
// `reload_voice_state` gets the engine of (language, quality) from the pool, then the voice: a
// cached one of that engine, a built-in pack voice made by name, or a cloned voice made from its
// saved state file for that engine. A cloned voice without a usable state for this engine is made
// again from its reference recording; the new state is saved ("state-{lang}.safetensors" at the
// voice's base quality, "state-{lang}-{quality}.safetensors" otherwise, or the name already
// recorded), recorded in profile.json or clone.json and the voice signed again. The voice is
// cached with the engine's pool entry.
// Lives on: any thread (the pool guards the cache).
// Errors: qv::voice_core::VoiceError from the pool, the engine, the voice files and their
// attestation; Io "perfiles: lock de escritura envenenado".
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
    const VoiceStore& store, voice_core::Quality start_quality);

// "state-{lang}.safetensors" at the base quality, "state-{lang}-{quality}.safetensors" otherwise;
// a name already recorded is kept.
[[nodiscard]] std::string voice_state_file_name(const std::optional<std::string>& recorded, voice_core::Lang lang,
                                                voice_core::Quality quality, voice_core::Quality base);

}  // namespace qv::voice_runtime
