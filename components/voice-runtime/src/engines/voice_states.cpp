// qv/voice_runtime/engines/voice_states.cpp - named pack voices and saved cloned-voice states.
#include "qv/voice_runtime/engines/voice_states.hpp"

#include <fmt/format.h>

namespace qv::voice_runtime {

std::expected<EngineVoice, voice_core::VoiceError> reload_voice_state(EnginePool& pool, voice_core::Lang lang,
                                                                     voice_core::Quality quality,
                                                                     const voice_core::VoiceProfile& profile,
                                                                     const VoiceStore& store) {
  auto engine = pool.get_or_load(lang, quality);
  if (!engine) {
    return std::unexpected(engine.error());
  }
  if (auto cached = pool.cached_voice(*engine, profile.id)) {
    return EngineVoice{*engine, std::move(cached)};
  }
  std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> voice;
  if (const auto* builtin = std::get_if<voice_core::BuiltinSource>(&profile.source)) {
    voice = (*engine)->voice_named(builtin->pack_voice);
  } else {
    const auto state = profile.state_for(lang);
    auto folder = profile_dir(store.voices_dir, profile.id);
    if (!folder) {
      return std::unexpected(folder.error());
    }
    if (!state) {
      return std::unexpected(voice_core::VoiceError(
          voice_core::Code::InvalidInput, fmt::format("{}: sin estado de voz para {}", profile.id, voice_core::lang_code(lang))));
    }
    voice = (*engine)->voice_from_state(*folder / *state);
  }
  if (!voice) {
    return std::unexpected(voice.error());
  }
  pool.cache_voice(*engine, profile.id, *voice);
  return EngineVoice{*engine, std::move(*voice)};
}

}  // namespace qv::voice_runtime
