// voice/commands/live_profile.cpp - laying a live profile's voice over the runtime.
#include "voice/commands/live_profile.hpp"

#include <utility>

#include "qv/json/writer.hpp"

namespace qv::app::voice {

// Converts the parsed profile argument into the service's own profile type, applies it and shapes
// the answer. The conversion needs no service or runtime and keeps the order of the texts to
// prepare; apply_live_profile then hands the profile over to the service by move.
LiveProfileVoice live_profile_voice_of(const LiveProfileVoiceArg& arg) {
  LiveProfileVoice profile;
  profile.preset_id = arg.preset_id;
  profile.reader_overrides = arg.reader_overrides;
  for (const PrerenderArg& text : arg.prerender) {
    voice_runtime::ActionText action = voice_runtime::ActionText::of(text.text).set_preset_id(text.preset_id);
    action.lang = text.lang;
    profile.prerender.push_back(std::move(action));
  }
  return profile;
}

std::expected<json::OrderedValue, voice_core::VoiceError> apply_live_profile(VoiceService& voice,
                                                                      std::optional<LiveProfileVoice> profile) {
  auto applied = voice.apply_live_profile_voice(std::move(profile));
  if (!applied) return std::unexpected(applied.error());
  // The outer result carries a failure, the inner one whether anything was applied. An empty inner
  // value must be caught here, before the dereferences below.
  if (!*applied) return json::OrderedValue(nullptr);
  json::OrderedValue out = json::OrderedValue::object();
  out["preset"] = (*applied)->preset ? json::write(*(*applied)->preset) : json::OrderedValue(nullptr);
  out["overrides"] = json::to_ordered((*applied)->reader_overrides);
  return out;
}

}  // namespace qv::app::voice
