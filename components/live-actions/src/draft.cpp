// qv/live_actions/draft.cpp - the identity checks of draft rules.
#include "qv/live_actions/draft.hpp"

#include <string>
#include <unordered_set>

#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

constexpr std::size_t kRuleIdMaxChars = 64;
constexpr std::size_t kTriggerTypeCount = 8;

bool id_head(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool id_tail(char c) { return id_head(c) || c == '_' || c == '-'; }

bool valid_rule_id(std::string_view id) {
  if (id.empty() || id.size() > kRuleIdMaxChars || !id_head(id.front())) return false;
  for (const char c : id.substr(1)) {
    if (!id_tail(c)) return false;
  }
  return true;
}

bool known_trigger_type(std::string_view type) {
  for (std::size_t i = 0; i < kTriggerTypeCount; ++i) {
    if (as_str(static_cast<TriggerType>(i)) == type) return true;
  }
  return false;
}

json::Value trigger_types() {
  json::Value allowed = json::Value::array();
  for (std::size_t i = 0; i < kTriggerTypeCount; ++i) allowed.push_back(as_str(static_cast<TriggerType>(i)));
  return allowed;
}

// "required" when the member is missing, "invalid_type" when it is not a string; else none.
const std::string* string_member(const json::Value& rule, const char* key, const std::string& path,
                                 std::vector<Issue>& issues) {
  const auto member = rule.find(key);
  if (member == rule.end()) {
    issues.push_back(Issue{path, "required", json::Value{{"property", key}}});
    return nullptr;
  }
  if (!member->is_string()) {
    issues.push_back(Issue{path, "invalid_type", json::Value{{"expected", "string"}}});
    return nullptr;
  }
  return member->get_ptr<const std::string*>();
}

}  // namespace

bool is_disabled_rule(const json::Value& rule) {
  if (!rule.is_object()) return false;
  const auto enabled = rule.find("enabled");
  return enabled != rule.end() && enabled->is_boolean() && !enabled->get<bool>();
}

std::vector<Issue> draft_rule_issues(const json::Value& rule, std::size_t index) {
  const std::string base = "/rules/" + std::to_string(index);
  std::vector<Issue> issues;
  static const json::Value kNoMembers = json::Value::object();
  const json::Value& object = rule.is_object() ? rule : kNoMembers;
  if (const auto* id = string_member(object, "rule_id", base + "/rule_id", issues); id && !valid_rule_id(*id)) {
    issues.push_back(Issue{base + "/rule_id", "invalid_rule_id", json::Value{{"pattern", kRuleIdPattern}}});
  }
  if (const auto* name = string_member(object, "name", base + "/name", issues);
      name && text::scalar_count(*name) > kDraftNameMaxChars) {
    issues.push_back(Issue{base + "/name", "name_length", json::Value{{"min", 0}, {"max", kDraftNameMaxChars}}});
  }
  const auto trigger = object.find("trigger");
  if (trigger == object.end() || trigger->is_null()) return issues;
  if (!trigger->is_object()) {
    issues.push_back(Issue{base + "/trigger", "invalid_type", json::Value{{"expected", "object"}}});
    return issues;
  }
  const auto type = trigger->find("type");
  if (type == trigger->end() || !type->is_string() || !known_trigger_type(type->get_ref<const std::string&>())) {
    issues.push_back(Issue{base + "/trigger/type", "unknown_trigger_type", json::Value{{"allowed", trigger_types()}}});
  }
  return issues;
}

std::vector<Issue> duplicate_rule_id_issues(const json::Value& rules) {
  std::vector<Issue> issues;
  if (!rules.is_array()) return issues;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const json::Value& rule = rules[i];
    if (!rule.is_object()) continue;
    const auto id = rule.find("rule_id");
    if (id == rule.end() || !id->is_string()) continue;
    const auto& text = id->get_ref<const std::string&>();
    if (!seen.insert(text).second) {
      issues.push_back(Issue{"/rules/" + std::to_string(i) + "/rule_id", "duplicate_rule_id",
                             json::Value{{"rule_id", text}}});
    }
  }
  return issues;
}

bool rule_issue_applies(const json::Value& rules, std::string_view path) {
  const auto index = rule_index_of_path(path);
  if (!index || !rules.is_array() || *index >= rules.size()) return true;
  return !is_disabled_rule(rules[*index]);
}

}  // namespace qv::live_actions
