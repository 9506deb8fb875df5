// live_profiles/models/live_voice.hpp - the active profile's voice part and the live-voice jobs.
//
// `LiveVoicePlan` is what the "live-voice" thread lays over the voice service when a profile
// becomes active: the reader preset, whether the chat reader stays on, the reader overrides as
// written in the profile, the action texts to keep ready and the sound files to decode ahead.
// `live_voice_spec` takes them from a compiled profile. Jobs run one at a time, in the order
// posted: Apply (a plan, or none to clear) or Prime (stop what the actions output plays and warm
// the action engine).
//
// Lives on: any thread (plain values).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/live_actions/compiled_profile.hpp"

namespace qv::app::live_profiles {

struct PrerenderText {
  std::string text;
  std::optional<std::string> preset_id;
  friend bool operator==(const PrerenderText&, const PrerenderText&) = default;
};

struct LiveSound {
  std::string path;  // absolute
  float volume = 1.0F;
  friend bool operator==(const LiveSound&, const LiveSound&) = default;
};

struct LiveVoicePlan {
  std::optional<std::string> preset_id;
  bool reader_enabled = true;
  json::Value reader_overrides = json::Value::object();  // as written; only an object is used
  std::vector<PrerenderText> prerender;
  std::vector<LiveSound> sounds;
  friend bool operator==(const LiveVoicePlan&, const LiveVoicePlan&) = default;
};

[[nodiscard]] LiveVoicePlan live_voice_spec(const live_actions::CompiledProfile& profile);

namespace live_voice_job {
struct Apply {
  std::optional<LiveVoicePlan> plan;  // none clears the profile voice
};
struct Prime {};
}  // namespace live_voice_job
using LiveVoiceJob = std::variant<live_voice_job::Apply, live_voice_job::Prime>;

}  // namespace qv::app::live_profiles
