// qv/voice_runtime/engines/voice_states.cpp - named pack voices, saved cloned-voice states and their
// regeneration from the reference recording.
#include "qv/voice_runtime/engines/voice_states.hpp"

#include <fmt/format.h>

#include "qv/log/log.hpp"
#include "qv/voice_audio/sound_file.hpp"
#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/voice_runtime/voices/clone_info.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "qv/voice_runtime/voices/voice_files.hpp"

namespace qv::voice_runtime {
namespace {

// Finds the voice handle that a given engine needs for a profile. reload_voice_state gets the
// engine from the pool and tries its voice cache; on a miss it asks the engine for a built-in
// voice by name, or goes through cloned_voice for a cloned one. cloned_voice loads a recorded
// state file, or rebuilds it from the reference recording and records its name. The new handle is
// then cached against the engine and profile id.
constexpr log::Target kLog{"voice"};

// The cloned voice for this engine, under the profiles write lock: its recorded state, or a new
// one made from the reference recording, saved and signed.
std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> cloned_voice(
    voice_engine::TtsEngine& engine, voice_core::Lang lang, voice_core::Quality quality,
    const voice_core::VoiceProfile& fresh, const VoiceStore& store, voice_core::Quality start_quality) {
  // Checked before any clone file is read. The result is kept because the write of the profile or
  // clone info at the end needs it.
  auto capture = verify_attestation(store, fresh);
  if (!capture) {
    return std::unexpected(capture.error());
  }
  auto folder = profile_dir(store.voices_dir, fresh.id);
  if (!folder) {
    return std::unexpected(folder.error());
  }
  auto info = read_clone_info(*folder);
  if (!info) {
    return std::unexpected(info.error());
  }
  // The base quality is the one whose state files are named in the profile itself; other qualities
  // are named in the clone info. A recorded base wins over start_quality, so a different start
  // quality does not change which record is consulted.
  const voice_core::Quality base = *info && (*info)->base_quality ? *(*info)->base_quality : start_quality;
  std::optional<std::string> recorded;
  if (quality == base) {
    // With a base of Fast, a Fast request reads the profile's state for the language, while a High
    // request looks under states[lang][High] in the clone info.
    recorded = fresh.state_for(lang);
  } else if (*info) {
    if (auto by_lang = (*info)->states.find(lang); by_lang != (*info)->states.end()) {
      if (auto by_quality = by_lang->second.find(quality); by_quality != by_lang->second.end()) {
        recorded = by_quality->second;
      }
    }
  }
  if (recorded) {
    // A state that fails to load is not fatal: it is logged, and the code below rebuilds it under
    // the same file name.
    auto loaded = engine.voice_from_state(*folder / *recorded);
    if (loaded) {
      return loaded;
    }
    kLog.warn("voice.runtime.state_reload", {{"id", fresh.id},
                                             {"lang", voice_core::lang_code(lang)},
                                             {"quality", voice_core::quality_name(quality)},
                                             {"error", loaded.error().display()}});
  }
  // Only a ClonedSource names a reference recording, so no other source can be rebuilt.
  const auto* source = std::get_if<voice_core::ClonedSource>(&fresh.source);
  if (source == nullptr) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput, "no es una voz clonada"));
  }
  auto reference = voice_audio::read_wav(*folder / source->reference_wav);
  if (!reference) {
    return std::unexpected(reference.error());
  }
  auto made = engine.voice_from_audio(reference->samples, reference->rate);
  if (!made) {
    return std::unexpected(made.error());
  }
  const std::string file = voice_state_file_name(recorded, lang, quality, base);
  // The state is saved before the record that names it. If saving fails, the profile and clone
  // info are left untouched.
  if (auto saved = engine.save_voice_state(voice_engine::VoiceRef{*made}, *folder / file); !saved) {
    return std::unexpected(saved.error());
  }
  // Starts out as success; exactly one of the two branches below assigns the real outcome.
  std::expected<void, voice_core::VoiceError> signed_again;
  if (quality == base) {
    // Works on a copy, so the caller's profile does not show the new file name.
    voice_core::VoiceProfile updated = fresh;
    std::get<voice_core::ClonedSource>(updated.source).state_files[lang] = file;
    signed_again = write_voice_profile(store, updated, *capture);
  } else {
    CloneInfo clone = info->value_or(CloneInfo{});
    // Fixes the base along with the first clone info written here. Without it, a later call with
    // another start_quality would look for the states in the wrong record.
    if (!clone.base_quality) {
      clone.base_quality = base;
    }
    clone.states[lang][quality] = file;
    signed_again = write_clone_info(store, fresh, clone, *capture);
  }
  if (!signed_again) {
    return std::unexpected(signed_again.error());
  }
  return made;
}

}  // namespace

std::string voice_state_file_name(const std::optional<std::string>& recorded, voice_core::Lang lang,
                                  voice_core::Quality quality, voice_core::Quality base) {
  // Reusing the recorded name overwrites the old state instead of leaving a second file behind.
  // Otherwise, for language code es, the base quality gives state-es.safetensors and other
  // qualities add their name after the language.
  if (recorded) {
    return *recorded;
  }
  if (quality == base) {
    return fmt::format("state-{}.safetensors", voice_core::lang_code(lang));
  }
  return fmt::format("state-{}-{}.safetensors", voice_core::lang_code(lang), voice_core::quality_name(quality));
}

std::expected<EngineVoice, voice_core::VoiceError> reload_voice_state(EnginePool& pool, voice_core::Lang lang,
                                                                     voice_core::Quality quality,
                                                                     const voice_core::VoiceProfile& profile,
                                                                     const VoiceStore& store,
                                                                     voice_core::Quality start_quality) {
  auto engine = pool.get_or_load(lang, quality);
  if (!engine) {
    return std::unexpected(engine.error());
  }
  // A hit returns here, before the write lock or any profile file is touched.
  if (auto cached = pool.cached_voice(*engine, profile.id)) {
    return EngineVoice{*engine, std::move(cached)};
  }
  std::expected<voice_engine::VoiceHandle, voice_core::VoiceError> voice;
  if (const auto* builtin = std::get_if<voice_core::BuiltinSource>(&profile.source)) {
    voice = (*engine)->voice_named(builtin->pack_voice);
  } else {
    // Read before the write lock: resolving may finish an interrupted write, which takes the lock.
    auto fresh = resolve_voice(store, profile.id);
    if (!fresh) {
      return std::unexpected(fresh.error());
    }
    // The lock is held through a possible rebuild, so two callers cannot write the same state file
    // at once. The result is nested: the outer error means the lock failed, the inner one comes
    // from cloned_voice.
    auto locked = store.profiles_write_lock->with(
        [&](std::monostate&) { return cloned_voice(**engine, lang, quality, *fresh, store, start_quality); });
    if (!locked) {
      return std::unexpected(voice_core::VoiceError(voice_core::Code::Io, "perfiles: lock de escritura envenenado"));
    }
    voice = std::move(*locked);
  }
  if (!voice) {
    return std::unexpected(voice.error());
  }
  // The cache gets a copy of the handle because the return below moves the original out. Failures
  // return earlier and are not cached, so the next call tries again.
  pool.cache_voice(*engine, profile.id, *voice);
  return EngineVoice{*engine, std::move(*voice)};
}

}  // namespace qv::voice_runtime
