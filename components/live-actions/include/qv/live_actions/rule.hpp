// qv/live_actions/rule.hpp - a rule: its trigger, its actions and their parameters.
//
// `Rule`, `Trigger`, `Action` and `ParamValue` are shared by live profiles and by the rule
// configurations that the local API serves to games; both read them with the same JSON shapes, so
// `json::read_value<Rule>(value)` reads a rule standing alone. `GameConfig` is the "config/v1" form
// of a set of rules.
//
// Lives on: any thread (plain values).
// Errors: reading fails with qv::json::ReadError (one English line, see qv/json/error_text.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::live_actions {

// One action parameter: a boolean, a number exactly as written (unsigned, negative or floating
// point), or a text.
struct ParamValue {
  std::variant<bool, std::uint64_t, std::int64_t, double, std::string> value;

  [[nodiscard]] const std::string* text() const noexcept { return std::get_if<std::string>(&value); }
  [[nodiscard]] const bool* boolean() const noexcept { return std::get_if<bool>(&value); }
  // Any of the three number forms, as a double.
  [[nodiscard]] std::optional<double> number() const noexcept;

  friend bool operator==(const ParamValue&, const ParamValue&) = default;
};

using Params = std::map<std::string, ParamValue>;

struct Action {
  std::string action_key;  // a key of the action catalogue ("tts.say", ...)
  Params params;

  friend bool operator==(const Action&, const Action&) = default;
};

enum class CommentMatch : std::uint8_t { Exact, Contains, StartsWith };

struct GiftTrigger {
  std::string gift_id;  // decimal, but written as a JSON string
  std::uint64_t min_count = 0;
  std::uint64_t min_diamonds = 0;
  friend bool operator==(const GiftTrigger&, const GiftTrigger&) = default;
};
struct AnyGiftTrigger {
  std::uint64_t min_count = 0;
  std::uint64_t min_diamonds = 0;
  friend bool operator==(const AnyGiftTrigger&, const AnyGiftTrigger&) = default;
};
struct CommentTrigger {
  CommentMatch match = CommentMatch::Exact;
  std::string text;
  bool case_sensitive = false;
  friend bool operator==(const CommentTrigger&, const CommentTrigger&) = default;
};
struct LikesEveryNTrigger {
  std::uint64_t n = 0;
  friend bool operator==(const LikesEveryNTrigger&, const LikesEveryNTrigger&) = default;
};
struct FollowTrigger {
  friend bool operator==(const FollowTrigger&, const FollowTrigger&) = default;
};
struct ShareTrigger {
  friend bool operator==(const ShareTrigger&, const ShareTrigger&) = default;
};
struct SubscribeTrigger {
  friend bool operator==(const SubscribeTrigger&, const SubscribeTrigger&) = default;
};
struct JoinTrigger {
  friend bool operator==(const JoinTrigger&, const JoinTrigger&) = default;
};

// The trigger's `type`, in the order of the variant (also the position number a document may use).
enum class TriggerType : std::uint8_t { Gift, AnyGift, Comment, LikesEveryN, Follow, Share, Subscribe, Join };

// "gift", "any_gift", "comment", "likes_every_n", "follow", "share", "subscribe", "join".
[[nodiscard]] std::string_view as_str(TriggerType type) noexcept;
[[nodiscard]] std::string_view as_str(CommentMatch match) noexcept;

struct Trigger {
  std::variant<GiftTrigger, AnyGiftTrigger, CommentTrigger, LikesEveryNTrigger, FollowTrigger, ShareTrigger,
               SubscribeTrigger, JoinTrigger>
      kind;

  [[nodiscard]] TriggerType type() const noexcept { return static_cast<TriggerType>(kind.index()); }

  friend bool operator==(const Trigger&, const Trigger&) = default;
};

struct Rule {
  std::string rule_id;
  std::string name;
  bool enabled = false;
  std::uint8_t priority = 0;
  std::uint32_t cooldown_seconds = 0;
  Trigger trigger;
  std::vector<Action> actions;

  friend bool operator==(const Rule&, const Rule&) = default;
};

// A set of rules in the "config/v1" form that the matcher and the local API's dispatcher run.
struct GameConfig {
  std::string schema;
  std::string game_id;
  std::int64_t config_version = 0;
  std::vector<Rule> rules;

  friend bool operator==(const GameConfig&, const GameConfig&) = default;
};

// Readers behind the two custom shapes below.
[[nodiscard]] std::expected<ParamValue, json::ReadError> read_param_value(json::NodeView view);
[[nodiscard]] std::expected<Trigger, json::ReadError> read_trigger(json::NodeView view);

constexpr auto json_shape(std::type_identity<ParamValue>) { return json::custom<ParamValue>(&read_param_value); }
constexpr auto json_shape(std::type_identity<Trigger>) { return json::custom<Trigger>(&read_trigger); }

constexpr auto json_shape(std::type_identity<CommentMatch>) {
  return json::enumeration<CommentMatch>({{"exact", CommentMatch::Exact},
                                          {"contains", CommentMatch::Contains},
                                          {"starts_with", CommentMatch::StartsWith}})
      .accept_index()
      .accept_empty_payload();
}

constexpr auto json_shape(std::type_identity<Action>) {
  return json::record<Action>("Action", json::field("action_key", &Action::action_key),
                              json::field("params", &Action::params))
      .surplus_as_sequence();
}

constexpr auto json_shape(std::type_identity<GiftTrigger>) {
  return json::record<GiftTrigger>("variant Trigger::Gift", json::field("gift_id", &GiftTrigger::gift_id),
                                   json::field("min_count", &GiftTrigger::min_count),
                                   json::field("min_diamonds", &GiftTrigger::min_diamonds))
      .surplus_as_sequence();
}
constexpr auto json_shape(std::type_identity<AnyGiftTrigger>) {
  return json::record<AnyGiftTrigger>("variant Trigger::AnyGift",
                                      json::field("min_count", &AnyGiftTrigger::min_count),
                                      json::field("min_diamonds", &AnyGiftTrigger::min_diamonds))
      .surplus_as_sequence();
}
constexpr auto json_shape(std::type_identity<CommentTrigger>) {
  return json::record<CommentTrigger>("variant Trigger::Comment", json::field("match", &CommentTrigger::match),
                                      json::field("text", &CommentTrigger::text),
                                      json::field("case_sensitive", &CommentTrigger::case_sensitive))
      .surplus_as_sequence();
}
constexpr auto json_shape(std::type_identity<LikesEveryNTrigger>) {
  return json::record<LikesEveryNTrigger>("variant Trigger::LikesEveryN", json::field("n", &LikesEveryNTrigger::n))
      .surplus_as_sequence();
}

constexpr auto json_shape(std::type_identity<Rule>) {
  return json::record<Rule>("Rule", json::field("rule_id", &Rule::rule_id), json::field("name", &Rule::name),
                            json::field("enabled", &Rule::enabled), json::field("priority", &Rule::priority),
                            json::field("cooldown_seconds", &Rule::cooldown_seconds),
                            json::field("trigger", &Rule::trigger), json::field("actions", &Rule::actions));
}

constexpr auto json_shape(std::type_identity<GameConfig>) {
  return json::record<GameConfig>("GameConfig", json::field("schema", &GameConfig::schema),
                                  json::field("game_id", &GameConfig::game_id),
                                  json::field("config_version", &GameConfig::config_version),
                                  json::field("rules", &GameConfig::rules));
}

}  // namespace qv::live_actions
