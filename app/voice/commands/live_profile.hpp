// voice/commands/live_profile.hpp - `voice_live_profile_apply`: the live profile's voice part.
//
// The argument `profile` (object, or an array of its three values; null or absent clears) names
// a reader preset, reader overrides (any JSON value) and texts to prepare, whose `lang` must be
// one of the seven codes exactly. The answer is null when the profile was cleared or no runtime
// runs, else {"preset": the preset or null, "overrides": the overrides as now held}.
//
// Lives on: the command's task; the work on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"
#include "qv/voice_core/lang.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

struct PrerenderArg {
  std::string text;
  std::optional<voice_core::Lang> lang;
  std::optional<std::string> preset_id;
};
constexpr auto json_shape(std::type_identity<PrerenderArg>) {
  return json::record<PrerenderArg>("ActionText", json::field("text", &PrerenderArg::text, json::kDefault),
                                    json::field("lang", &PrerenderArg::lang),
                                    json::field("preset_id", &PrerenderArg::preset_id));
}

struct LiveProfileVoiceArg {
  std::optional<std::string> preset_id;
  json::Value reader_overrides;
  std::vector<PrerenderArg> prerender;
};
constexpr auto json_shape(std::type_identity<LiveProfileVoiceArg>) {
  return json::record<LiveProfileVoiceArg>(
      "LiveProfileVoice", json::field("preset_id", &LiveProfileVoiceArg::preset_id),
      json::field("reader_overrides", &LiveProfileVoiceArg::reader_overrides, json::kDefault),
      json::field("prerender", &LiveProfileVoiceArg::prerender, json::kDefault));
}

struct LiveProfileApplyArgs {
  std::optional<LiveProfileVoiceArg> profile;
};
constexpr auto json_shape(std::type_identity<LiveProfileApplyArgs>) {
  return json::record<LiveProfileApplyArgs>("LiveProfileApplyArgs",
                                            json::field("profile", &LiveProfileApplyArgs::profile));
}

[[nodiscard]] LiveProfileVoice live_profile_voice_of(const LiveProfileVoiceArg& arg);
// The blocking work: apply, then the answer's JSON.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> apply_live_profile(
    VoiceService& voice, std::optional<LiveProfileVoice> profile);

}  // namespace qv::app::voice
