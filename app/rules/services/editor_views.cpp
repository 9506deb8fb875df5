// rules/services/editor_views.cpp - picking members and filling defaults.
#include "rules/services/editor_views.hpp"

#include <string>

namespace qv::app::rules {
namespace {

// Builds the editor's JSON answers from cloud documents without failing on an unexpected shape.
// Small readers look up a key and fall back to a default, and the view functions assemble their
// output from them. The lookup returns a pointer into the document, to be used while that document
// lives; null stands for both a missing key and a document that is no object.
const json::Value* member(const json::Value& document, const char* key) {
  if (!document.is_object()) return nullptr;
  const auto found = document.find(key);
  return found == document.end() ? nullptr : &*found;
}

json::OrderedValue array_member(const json::Value& document, const char* key) {
  const json::Value* value = member(document, key);
  if (!value || !value->is_array()) return json::OrderedValue::array();
  return json::to_ordered(*value);
}

// Hands on a value of any type; a missing key and an explicit null both end as null.
json::OrderedValue value_member(const json::Value& document, const char* key) {
  const json::Value* value = member(document, key);
  if (!value) return nullptr;
  return json::to_ordered(*value);
}

bool flag_set(const json::Value& flags, const char* name) {
  const json::Value* all = member(flags, "flags");
  if (!all || !all->is_object()) return false;
  const json::Value* flag = member(*all, name);
  // Requires a real boolean: "yes" or 1 leaves the flag off.
  return flag && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

json::OrderedValue editor_view(const json::Value& game, const json::Value& actions, const json::Value& config,
                               const json::Value& templates, const json::Value& flags) {
  json::OrderedValue out = json::OrderedValue::object();
  out["game"] = json::to_ordered(game);
  out["actions"] = array_member(actions, "items");
  // Config, meta and warnings share one source document, so a body like [1,2] empties all three at
  // once: null, null and [].
  out["config"] = value_member(config, "config");
  out["meta"] = value_member(config, "meta");
  out["warnings"] = array_member(config, "warnings");
  out["templates"] = array_member(templates, "items");
  json::OrderedValue flag_view = json::OrderedValue::object();
  flag_view["rules_editor"] = flag_set(flags, "rules_editor");
  flag_view["rule_test_event"] = flag_set(flags, "rule_test_event");
  out["flags"] = std::move(flag_view);
  return out;
}

json::OrderedValue gifts_view(const json::Value& answer) {
  json::OrderedValue out = json::OrderedValue::object();
  const json::Value* version = member(answer, "catalog_version");
  // A numeric version such as 7 is not converted; it gives an empty string.
  out["catalog_version"] = version && version->is_string() ? version->get<std::string>() : std::string();
  out["items"] = array_member(answer, "items");
  const json::Value* region = member(answer, "user_region");
  out["user_region"] = region && region->is_string() ? json::OrderedValue(region->get<std::string>()) : nullptr;
  return out;
}

json::OrderedValue validation_view(std::uint64_t seq, const json::Value& answer) {
  json::OrderedValue out = json::OrderedValue::object();
  out["seq"] = seq;
  const json::Value* valid = member(answer, "valid");
  // A missing verdict reads as false, so an unclear answer does not pass as valid.
  out["valid"] = valid && valid->is_boolean() && valid->get<bool>();
  const json::Value* bytes = member(answer, "document_bytes");
  std::uint64_t document_bytes = 0;
  // Parsed non-negative integers are stored as unsigned: 2 is taken, -3 keeps the 0.
  if (bytes && bytes->is_number_unsigned()) document_bytes = bytes->get<std::uint64_t>();
  out["document_bytes"] = document_bytes;
  out["issues"] = array_member(answer, "issues");
  out["warnings"] = array_member(answer, "warnings");
  return out;
}

json::OrderedValue config_view(const json::Value& answer) {
  json::OrderedValue out = json::OrderedValue::object();
  out["config"] = value_member(answer, "config");
  out["meta"] = value_member(answer, "meta");
  out["warnings"] = array_member(answer, "warnings");
  return out;
}

std::uint64_t config_version_of(const json::Value& answer) {
  const json::Value* version = member(answer, "config_version");
  // A cloud version of 0 gives the same result as none; save uses it for its log line alone.
  if (version && version->is_number_unsigned()) return version->get<std::uint64_t>();
  return 0;
}

}  // namespace qv::app::rules
