// qv/live_actions/validate.cpp - the document checks and the rule checks of a live profile.
#include "qv/live_actions/validate.hpp"

#include <string>
#include <unordered_set>

#include "action_checks.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

constexpr std::size_t kMaxNameChars = 80;
constexpr std::size_t kMaxPresetChars = 100;
constexpr std::size_t kMaxTargetChars = 260;
constexpr std::size_t kMaxRules = 200;
constexpr std::size_t kMaxActions = 10;
constexpr std::uint32_t kMaxPriority = 100;
constexpr std::uint32_t kMaxCooldownSeconds = 3600;
constexpr std::uint32_t kMaxRepeat = 1000;

json::Value range_params(std::int64_t min, std::int64_t max) { return json::Value{{"max", max}, {"min", min}}; }

void check_range(std::vector<Issue>& issues, std::string path, std::uint32_t value, std::uint32_t min,
                 std::uint32_t max, std::string_view code = "out_of_range") {
  if (value < min || value > max) issues.push_back(Issue{std::move(path), code, range_params(min, max)});
}

void check_document(const LiveProfile& profile, std::vector<Issue>& issues) {
  if (profile.schema != kProfileSchema) {
    issues.push_back(Issue{"/schema", "invalid_schema", json::Value{{"expected", std::string(kProfileSchema)}}});
  }
  const std::size_t name_chars = text::scalar_count(text::trim(profile.name));
  if (name_chars < 1 || name_chars > kMaxNameChars) {
    issues.push_back(Issue{"/name", "name_length", range_params(1, kMaxNameChars)});
  }
  if (profile.voice.preset_id) {
    const std::size_t chars = text::scalar_count(*profile.voice.preset_id);
    if (chars < 1 || chars > kMaxPresetChars) {
      issues.push_back(Issue{"/voice/preset_id", "out_of_range", range_params(1, kMaxPresetChars)});
    }
  }
  const TargetSpec& target = profile.input.target;
  if (target.kind != TargetKind::Any) {
    const std::size_t chars = text::scalar_count(text::trim(target.value));
    if (chars == 0) {
      issues.push_back(Issue{"/input/target/value", "target_value_required",
                             json::Value{{"kind", std::string(as_str(target.kind))}}});
    } else if (chars > kMaxTargetChars) {
      issues.push_back(Issue{"/input/target/value", "out_of_range", range_params(1, kMaxTargetChars)});
    }
  }
  check_range(issues, "/input/max_actions_per_min", profile.input.max_actions_per_min, 0, 6000);
  check_range(issues, "/input/max_pending", profile.input.max_pending, 10, 5000);
  check_range(issues, "/input/stale_ms", profile.input.stale_ms, 1000, 120000);
  check_range(issues, "/global_cooldown_ms", profile.global_cooldown_ms, 0, 600000);
  if (profile.rules.size() > kMaxRules) {
    issues.push_back(Issue{"/rules", "too_many_rules", json::Value{{"max", kMaxRules}}});
  }
}

std::vector<ActionSpec> check_rule(const LocalRule& rule, std::size_t index, const TargetSpec& target,
                                   std::unordered_set<std::string>& seen_ids, std::vector<Issue>& issues) {
  const std::string base = "/rules/" + std::to_string(index);
  if (text::trim(rule.rule_id).empty()) {
    issues.push_back(Issue{base + "/rule_id", "invalid_rule_id"});
  } else if (!seen_ids.insert(rule.rule_id).second) {
    issues.push_back(Issue{base + "/rule_id", "duplicate_rule_id", json::Value{{"rule_id", rule.rule_id}}});
  }
  check_range(issues, base + "/priority", rule.priority, 0, kMaxPriority, "priority_out_of_range");
  check_range(issues, base + "/cooldown_seconds", rule.cooldown_seconds, 0, kMaxCooldownSeconds,
              "cooldown_out_of_range");
  check_range(issues, base + "/cooldown_user_seconds", rule.cooldown_user_seconds, 0, kMaxCooldownSeconds);
  check_range(issues, base + "/repeat/max", rule.repeat.max, 0, kMaxRepeat);
  if (rule.actions.size() > kMaxActions) {
    issues.push_back(Issue{base + "/actions", "too_many_actions", json::Value{{"max", kMaxActions}}});
  }
  if (rule.actions.empty()) issues.push_back(Issue{base + "/actions", "no_actions"});

  std::vector<ActionSpec> action_specs;
  for (std::size_t j = 0; j < rule.actions.size(); ++j) {
    ParamContext context(rule.actions[j].params, base + "/actions/" + std::to_string(j));
    auto action_spec = check_action(rule.actions[j], target, context);
    if (!context.has_issues() && action_spec) {
      action_specs.push_back(std::move(*action_spec));
      continue;
    }
    for (Issue& issue : context.take_issues()) issues.push_back(std::move(issue));
  }
  return action_specs;
}

}  // namespace

bool is_network_path(std::string_view path) noexcept {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

bool is_absolute_path(std::string_view path) noexcept {
  if (is_network_path(path)) return false;
  if (!path.empty() && path[0] == '/') return true;
  const auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return path.size() >= 3 && ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

Validation validate_profile(const LiveProfile& profile) {
  Validation out;
  check_document(profile, out.issues);
  std::unordered_set<std::string> seen_ids;
  out.action_specs.reserve(profile.rules.size());
  for (std::size_t i = 0; i < profile.rules.size(); ++i) {
    out.action_specs.push_back(check_rule(profile.rules[i], i, profile.input.target, seen_ids, out.issues));
  }
  return out;
}

}  // namespace qv::live_actions
