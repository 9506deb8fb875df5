// qv/live_actions/profile.hpp - the "live-profile/v1" document in memory.
//
// A live profile says which games it belongs to, how the chat reader speaks while it is active,
// how keyboard and mouse input may be injected, and which rules turn live events into actions.
// The reader (profile_json.hpp) only establishes shape and types; ranges, counts and the value of
// `schema` are the validator's business. Top-level members the document holds beyond the declared
// ones are kept in `extra` and written back unchanged.
//
// Lives on: any thread (plain values; a profile owns all its records by value).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

inline constexpr std::string_view kProfileSchema = "live-profile/v1";

enum class TargetKind : std::uint8_t { Any, Process, Title };
enum class TtsPolicy : std::uint8_t { Wait, Interrupt, Duck };
enum class RepeatMode : std::uint8_t { PerUnit, Once };
enum class AudienceRole : std::uint8_t { Follower, Subscriber, Moderator, TopGifter, FanClub };

[[nodiscard]] std::string_view as_str(TargetKind kind) noexcept;
[[nodiscard]] std::string_view as_str(TtsPolicy policy) noexcept;
[[nodiscard]] std::string_view as_str(RepeatMode mode) noexcept;
[[nodiscard]] std::string_view as_str(AudienceRole role) noexcept;

// The chat-reader settings applied while the profile is active.
struct VoiceSettings {
  std::optional<std::string> preset_id;
  bool reader_enabled = true;
  json::Value reader_overrides = json::Value::object();  // kept as read, null included

  friend bool operator==(const VoiceSettings&, const VoiceSettings&) = default;
};

// The window input goes to; `value` names a process or a window title.
struct TargetSpec {
  TargetKind kind = TargetKind::Any;
  std::string value;

  friend bool operator==(const TargetSpec&, const TargetSpec&) = default;
};

struct InputSettings {
  bool enabled = false;
  TargetSpec target;
  std::uint32_t max_actions_per_min = 600;
  std::uint32_t max_pending = 200;
  std::uint32_t stale_ms = 15000;

  friend bool operator==(const InputSettings&, const InputSettings&) = default;
};

struct Repeat {
  RepeatMode mode = RepeatMode::PerUnit;
  std::uint32_t max = 0;  // 0: no cap on the units of one firing

  friend bool operator==(const Repeat&, const Repeat&) = default;
};

// A rule of a profile: the members of `Rule`, then the profile-only ones.
struct LocalRule {
  std::string rule_id;
  std::string name;
  bool enabled = false;
  std::uint8_t priority = 0;
  std::uint32_t cooldown_seconds = 0;
  Trigger trigger;
  std::vector<Action> actions;
  Repeat repeat;
  std::uint32_t cooldown_user_seconds = 0;
  std::vector<AudienceRole> audience;  // in the order given; empty: everyone

  // The shared `Rule` part.
  [[nodiscard]] Rule as_rule() const;

  friend bool operator==(const LocalRule&, const LocalRule&) = default;
};

struct LiveProfile {
  std::string schema;
  std::string profile_id;
  std::string name;
  std::int64_t profile_version = 0;
  std::vector<std::string> games;
  VoiceSettings voice;
  InputSettings input;
  TtsPolicy tts_policy = TtsPolicy::Wait;
  std::uint32_t global_cooldown_ms = 0;
  std::vector<LocalRule> rules;
  std::map<std::string, json::Value> extra;  // undeclared top-level members, values untouched

  friend bool operator==(const LiveProfile&, const LiveProfile&) = default;
};

// Reads the `rules` array: every element must be an object.
[[nodiscard]] std::expected<std::vector<LocalRule>, json::ReadError> read_local_rules(json::NodeView view);

constexpr auto json_shape(std::type_identity<TargetKind>) {
  return json::enumeration<TargetKind>(
      {{"any", TargetKind::Any}, {"process", TargetKind::Process}, {"title", TargetKind::Title}});
}
constexpr auto json_shape(std::type_identity<TtsPolicy>) {
  return json::enumeration<TtsPolicy>(
      {{"wait", TtsPolicy::Wait}, {"interrupt", TtsPolicy::Interrupt}, {"duck", TtsPolicy::Duck}});
}
constexpr auto json_shape(std::type_identity<RepeatMode>) {
  return json::enumeration<RepeatMode>({{"per_unit", RepeatMode::PerUnit}, {"once", RepeatMode::Once}});
}
constexpr auto json_shape(std::type_identity<AudienceRole>) {
  return json::enumeration<AudienceRole>({{"follower", AudienceRole::Follower},
                                          {"subscriber", AudienceRole::Subscriber},
                                          {"moderator", AudienceRole::Moderator},
                                          {"top_gifter", AudienceRole::TopGifter},
                                          {"fan_club", AudienceRole::FanClub}});
}

constexpr auto json_shape(std::type_identity<VoiceSettings>) {
  return json::record<VoiceSettings>("VoiceSettings", json::field("preset_id", &VoiceSettings::preset_id),
                                     json::field("reader_enabled", &VoiceSettings::reader_enabled, json::kDefault),
                                     json::field("reader_overrides", &VoiceSettings::reader_overrides, json::kDefault));
}
constexpr auto json_shape(std::type_identity<TargetSpec>) {
  return json::record<TargetSpec>("TargetSpec", json::field("kind", &TargetSpec::kind),
                                  json::field("value", &TargetSpec::value, json::kDefault));
}
constexpr auto json_shape(std::type_identity<InputSettings>) {
  return json::record<InputSettings>(
      "InputSettings", json::field("enabled", &InputSettings::enabled, json::kDefault),
      json::field("target", &InputSettings::target, json::kDefaultIfNull),
      json::field("max_actions_per_min", &InputSettings::max_actions_per_min, json::kDefault),
      json::field("max_pending", &InputSettings::max_pending, json::kDefault),
      json::field("stale_ms", &InputSettings::stale_ms, json::kDefault));
}
constexpr auto json_shape(std::type_identity<Repeat>) {
  return json::record<Repeat>("Repeat", json::field("mode", &Repeat::mode, json::kDefault),
                              json::field("max", &Repeat::max, json::kDefault));
}
// Read only from an object (the rules reader and parse_local_rule check that first).
constexpr auto json_shape(std::type_identity<LocalRule>) {
  return json::record<LocalRule>(
      "LocalRule", json::field("rule_id", &LocalRule::rule_id), json::field("name", &LocalRule::name),
      json::field("enabled", &LocalRule::enabled), json::field("priority", &LocalRule::priority),
      json::field("cooldown_seconds", &LocalRule::cooldown_seconds), json::field("trigger", &LocalRule::trigger),
      json::field("actions", &LocalRule::actions), json::field("repeat", &LocalRule::repeat, json::kDefault),
      json::field("cooldown_user_seconds", &LocalRule::cooldown_user_seconds, json::kDefault),
      json::field("audience", &LocalRule::audience, json::kDefaultIfNull));
}
// Read only from an object, with `extra` collected beside (parse_live_profile does both).
constexpr auto json_shape(std::type_identity<LiveProfile>) {
  return json::record<LiveProfile>(
      "LiveProfile", json::field("schema", &LiveProfile::schema),
      json::field("profile_id", &LiveProfile::profile_id, json::kDefault), json::field("name", &LiveProfile::name),
      json::field("profile_version", &LiveProfile::profile_version, json::kDefault),
      json::field("games", &LiveProfile::games, json::kDefaultIfNull),
      json::field("voice", &LiveProfile::voice, json::kDefaultIfNull),
      json::field("input", &LiveProfile::input, json::kDefaultIfNull),
      json::field("tts_policy", &LiveProfile::tts_policy, json::kDefaultIfNull),
      json::field("global_cooldown_ms", &LiveProfile::global_cooldown_ms, json::kDefaultIfNull),
      json::field("rules", &LiveProfile::rules, &read_local_rules));
}

}  // namespace qv::live_actions
