// qv/live_actions/profile_json.cpp - the live-profile reader (object checks, `extra`) and writer.
#include "qv/live_actions/profile_json.hpp"

#include <array>

#include "qv/json/error_text.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

using json::Kind;
using json::NodeView;
using json::ReadError;
using json::Value;

constexpr std::array<std::string_view, 10> kDeclaredMembers = {
    "schema", "profile_id", "name", "profile_version", "games", "voice", "input", "tts_policy",
    "global_cooldown_ms", "rules"};

bool is_declared(std::string_view key) {
  for (std::string_view declared : kDeclaredMembers) {
    if (declared == key) return true;
  }
  return false;
}

Value param_json(const ParamValue& param) {
  return std::visit([](const auto& held) { return Value(held); }, param.value);
}

Value trigger_json(const Trigger& trigger) {
  Value out = Value::object();
  out["type"] = std::string(as_str(trigger.type()));
  if (const auto* gift = std::get_if<GiftTrigger>(&trigger.kind)) {
    out["gift_id"] = gift->gift_id;
    out["min_count"] = gift->min_count;
    out["min_diamonds"] = gift->min_diamonds;
  } else if (const auto* any = std::get_if<AnyGiftTrigger>(&trigger.kind)) {
    out["min_count"] = any->min_count;
    out["min_diamonds"] = any->min_diamonds;
  } else if (const auto* comment = std::get_if<CommentTrigger>(&trigger.kind)) {
    out["match"] = std::string(as_str(comment->match));
    out["text"] = comment->text;
    out["case_sensitive"] = comment->case_sensitive;
  } else if (const auto* likes = std::get_if<LikesEveryNTrigger>(&trigger.kind)) {
    out["n"] = likes->n;
  }
  return out;
}

Value actions_json(const std::vector<Action>& actions) {
  Value out = Value::array();
  for (const Action& action : actions) {
    Value params = Value::object();
    for (const auto& [key, param] : action.params) params[key] = param_json(param);
    out.push_back(Value{{"action_key", action.action_key}, {"params", std::move(params)}});
  }
  return out;
}

Value rule_json(const LocalRule& rule) {
  Value out = Value::object();
  out["rule_id"] = rule.rule_id;
  out["name"] = rule.name;
  out["enabled"] = rule.enabled;
  out["priority"] = rule.priority;
  out["cooldown_seconds"] = rule.cooldown_seconds;
  out["trigger"] = trigger_json(rule.trigger);
  out["actions"] = actions_json(rule.actions);
  out["repeat"] = Value{{"mode", std::string(as_str(rule.repeat.mode))}, {"max", rule.repeat.max}};
  out["cooldown_user_seconds"] = rule.cooldown_user_seconds;
  if (!rule.audience.empty()) {
    Value audience = Value::array();
    for (AudienceRole role : rule.audience) audience.push_back(std::string(as_str(role)));
    out["audience"] = std::move(audience);
  }
  return out;
}

}  // namespace

std::expected<std::vector<LocalRule>, ReadError> read_local_rules(NodeView view) {
  if (view.kind() != Kind::Array) return std::unexpected(json::invalid_type(view, "a sequence"));
  if (view.depth() >= json::kMaxDepth) return std::unexpected(json::recursion_limit());
  std::vector<LocalRule> rules;
  rules.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    const NodeView element = view.element(i);
    if (element.kind() != Kind::Object) return std::unexpected(json::invalid_type(element, "struct LocalRule"));
    auto rule = json::read_node<LocalRule>(element);
    if (!rule) return std::unexpected(std::move(rule.error()));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

std::expected<LiveProfile, ReadError> parse_live_profile(const Value& value) {
  const NodeView view(value);
  if (view.kind() != Kind::Object) return std::unexpected(json::invalid_type(view, "struct LiveProfile"));
  auto profile = json::read_node<LiveProfile>(view);
  if (!profile) return std::unexpected(std::move(profile.error()));
  for (auto it = value.cbegin(); it != value.cend(); ++it) {
    if (!is_declared(it.key())) profile->extra.emplace(it.key(), *it);
  }
  return profile;
}

std::expected<LocalRule, ReadError> parse_local_rule(const Value& value) {
  const NodeView view(value);
  if (view.kind() != Kind::Object) return std::unexpected(json::invalid_type(view, "struct LocalRule"));
  return json::read_node<LocalRule>(view);
}

Value serialize_live_profile(const LiveProfile& profile) {
  Value out = Value::object();
  out["schema"] = profile.schema;
  out["profile_id"] = profile.profile_id;
  out["name"] = profile.name;
  out["profile_version"] = profile.profile_version;
  out["games"] = Value::array();
  for (const std::string& game : profile.games) out["games"].push_back(game);
  out["voice"] = Value{{"preset_id", profile.voice.preset_id ? Value(*profile.voice.preset_id) : Value(nullptr)},
                       {"reader_enabled", profile.voice.reader_enabled},
                       {"reader_overrides", profile.voice.reader_overrides}};
  const InputSettings& input = profile.input;
  out["input"] = Value{
      {"enabled", input.enabled},
      {"target", Value{{"kind", std::string(as_str(input.target.kind))}, {"value", input.target.value}}},
      {"max_actions_per_min", input.max_actions_per_min},
      {"max_pending", input.max_pending},
      {"stale_ms", input.stale_ms}};
  out["tts_policy"] = std::string(as_str(profile.tts_policy));
  out["global_cooldown_ms"] = profile.global_cooldown_ms;
  out["rules"] = Value::array();
  for (const LocalRule& rule : profile.rules) out["rules"].push_back(rule_json(rule));
  // Declared members win over an `extra` entry of the same name, which only a profile built in
  // code can hold.
  for (const auto& [key, member] : profile.extra) out.emplace(key, member);
  return out;
}

std::string action_text_param(const Params& params, std::size_t limit_chars) {
  const auto found = params.find("text");
  if (found == params.end() || found->second.text() == nullptr) return {};
  std::string kept;
  std::size_t count = 0;
  for (char32_t c : text::code_points(*found->second.text())) {
    if (count == limit_chars) break;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    text::append_utf8(kept, c);
    ++count;
  }
  return std::string(text::trim(kept));
}

}  // namespace qv::live_actions
