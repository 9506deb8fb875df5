// voice/commands/voices.cpp - listing voices, choosing the active one and previewing a voice.
#include "voice/commands/voices.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"
#include "qv/voice_runtime/preset_ops.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "voice/commands/presets.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// The stored active voice of the language, else its default voice for the stored gender.
std::string chosen_voice(const voice_runtime::VoiceRuntime& runtime, const VoicePrefs& prefs, voice_core::Lang lang) {
  // A stored choice is returned as it stands, without checking it against the catalog. The stored
  // gender matters just for a language with no entry.
  if (const auto active = prefs.voices.active.find(lang); active != prefs.voices.active.end()) return active->second;
  return voice_runtime::default_voice_for_lang(runtime.catalog().get(), lang, prefs.voices.generic_gender).id;
}

}  // namespace

std::expected<json::OrderedValue, VoiceError> voice_voices_list(const voice_runtime::VoiceRuntime& runtime,
                                                                const VoicesListArgs& args) {
  std::vector<voice_core::VoiceProfile> voices;
  if (const auto& catalog = runtime.catalog()) {
    for (const auto& entry : voice_runtime::catalog_snapshot(*catalog)->voices) {
      if (entry.is_lang(args.lang)) voices.push_back(voice_runtime::select_catalog_voice(args.lang, entry));
    }
  }
  // Covers both a runtime without a catalog and a catalog with no voice for this language. One
  // matching catalog voice is enough to leave the built-in ones out, so the two sources are not
  // mixed.
  if (voices.empty()) voices = voice_core::builtin_voices(args.lang);
  json::OrderedValue out = json::OrderedValue::array();
  for (const auto& profile : voices) out.push_back(voice_runtime::voice_profile_value(profile));
  return out;
}

std::expected<void, VoiceError> check_set_active(const SetActiveArgs& args) {
  // An empty id is a valid request meaning "clear the choice", so it passes before the parser,
  // which would have to reject or interpret it.
  if (args.voice_id.empty()) return {};
  const auto builtin = voice_core::parse_builtin_voice_id(args.voice_id);
  if (!builtin) return std::unexpected(VoiceError(Code::InvalidInput, "solo voces integradas"));
  // The parsed id carries its own language, and it must match the one being set. A Spanish voice
  // sent with another language is refused here, before it can be stored under the wrong key.
  if (builtin->first != args.lang) {
    return std::unexpected(VoiceError(
        Code::InvalidInput, fmt::format("la voz {} no es del idioma {}", args.voice_id, voice_core::lang_code(args.lang))));
  }
  return {};
}

std::expected<VoicePrefs, VoiceError> voice_set_active(VoiceService& voice, const SetActiveArgs& args) {
  if (auto checked = check_set_active(args); !checked) return std::unexpected(checked.error());
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  voice_runtime::VoiceRuntime& runtime = **running;
  const voice_runtime::VoiceStore& store = runtime.voices();
  std::string preset_voice = args.voice_id;
  if (!args.voice_id.empty()) {
    if (auto stored = voice_runtime::store_active_voice(store, args.lang, args.voice_id); !stored) {
      return std::unexpected(stored.error());
    }
    // The reader takes the map for all languages, not a single entry, so the file is loaded again
    // after the store to hand over the complete set.
    auto active = voice_runtime::load_active_voices(store.voices_dir);
    if (!active) return std::unexpected(active.error());
    runtime.set_reader_voice(std::move(*active));
  } else {
    const VoicePrefs prefs = voice.settings();
    auto active = voice_runtime::update_active_voices(store, [&](voice_runtime::ActiveVoices& voices) {
      // Erasing a language with no entry does nothing, so clearing twice is harmless. The update
      // returns the remaining map, which is why this branch needs no second load.
      voices.erase(args.lang);
    });
    if (!active) return std::unexpected(active.error());
    runtime.set_reader_voice(std::move(*active));
    // A preset needs a concrete voice, so a cleared choice is turned into the language's default
    // for the stored gender before the preset follows it. The empty id is not passed on.
    preset_voice =
        voice_runtime::default_voice_for_lang(runtime.catalog().get(), args.lang, prefs.voices.generic_gender).id;
  }
  if (auto followed = voice_runtime::follow_active_voice(runtime, args.lang, preset_voice); !followed) {
    return std::unexpected(followed.error());
  }
  publish_presets(voice);
  // The service's settings are changed last, and the edit mirrors the one made in the voice store.
  // An error in an earlier step returns before this, leaving these settings untouched.
  return voice.update_settings([&](VoicePrefs& prefs) {
    if (args.voice_id.empty()) {
      prefs.voices.active.erase(args.lang);
    } else {
      prefs.voices.active[args.lang] = args.voice_id;
    }
  });
}

std::expected<std::string, VoiceError> voice_preview_text(const VoicePreviewArgs& args) {
  // The sample sentence is used when no text was given. A text that is present but empty goes to
  // the check below instead, and its error is returned.
  if (!args.text) return std::string(preview_sentence(args.lang));
  return clean_preview_text(*args.text);
}

std::expected<json::OrderedValue, VoiceError> voice_preview(VoiceService& voice, const VoicePreviewArgs& args,
                                                            std::string text) {
  // Begun before the runtime is looked up, on the same cancel object that the reader's skip
  // command raises. A skip that arrives while the request is still being put together can
  // therefore reach this preview.
  const voice_runtime::CancelFlag cancel = voice.preview_cancel().begin();
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(running.error());
  const VoicePrefs prefs = voice.settings();
  PreviewRequest request;
  request.text = std::move(text);
  request.lang = args.lang;
  // A voice named in the request wins, so a voice can be heard before it is made active. Without
  // one, the preview uses the language's stored or default voice.
  request.voice = args.voice_id ? *args.voice_id : chosen_voice(**running, prefs, args.lang);
  // Options, speed, output and volume come from one copy of the stored settings, so a change made
  // during the preview does not alter it halfway. A preset in force is not consulted here.
  request.options = prefs.voices.synth;
  request.speed = prefs.voices.synth.speed;
  request.device = prefs.output;
  request.volume = prefs.volume;
  auto stats = play_preview(**running, voice.preview_output(), request, cancel);
  if (!stats) return std::unexpected(stats.error());
  return render_stats_json(*stats);
}

}  // namespace qv::app::voice
