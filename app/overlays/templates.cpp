// overlays/templates.cpp - evaluation of source templates.
#include "overlays/templates.hpp"

#include <string>

namespace qv::app::overlays {
namespace {

// The parameter key a template object names under `tag`, or null when `tag` holds no text.
const std::string* tag_text(const json::Value& object, const char* tag) {
  const auto found = object.find(tag);
  if (found == object.end() || !found->is_string()) return nullptr;
  // Points into `object`, so it is valid only while that value lives unchanged.
  return &found->get_ref<const std::string&>();
}

// A null pointer means the parameter is absent; a parameter that holds JSON null gives a valid
// pointer to it.
const json::Value* param(const ParamMap& params, const std::string& key) {
  const auto found = params.find(key);
  return found != params.end() ? &found->second : nullptr;
}

// The text a `$case` selects by: "null" when absent, a text as it is, anything else as compact JSON.
std::string selector(const json::Value* value) {
  // A stored JSON null prints as "null" too, so both select the same case. The number 3 selects
  // "3" and true selects "true".
  if (value == nullptr) return "null";
  if (value->is_string()) return value->get<std::string>();
  return json::to_text(*value);
}

// Unset are absent, null, false, 0 and "". An empty list or object counts as set, and so does the
// text "0".
bool is_set(const json::Value* value) {
  if (value == nullptr || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0.0;
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  return true;
}

json::Value entry_evaluated(const json::Value& object, const char* key, const ParamMap& params) {
  const auto found = object.find(key);
  if (found == object.end()) return nullptr;
  return resolve_templates(*found, params);
}

// "default" is used only when no case matches; a matching case that evaluates to null stays null.
json::Value evaluate_case(const json::Value& object, const std::string& key, const ParamMap& params) {
  const std::string chosen = selector(param(params, key));
  if (const auto cases = object.find("cases"); cases != object.end() && cases->is_object()) {
    if (const auto entry = cases->find(chosen); entry != cases->end()) return resolve_templates(*entry, params);
  }
  return entry_evaluated(object, "default", params);
}

}  // namespace

json::Value resolve_templates(const json::Value& value, const ParamMap& params) {
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& item : value) {
      // Dropped items close the gap: ["x", {"$cfg": "gone"}, "y"] becomes ["x", "y"], so positions
      // can shift.
      json::Value evaluated = resolve_templates(item, params);
      if (!evaluated.is_null()) out.push_back(std::move(evaluated));
    }
    return out;
  }
  if (!value.is_object()) return value;

  if (const std::string* key = tag_text(value, "$cfg")) {
    const json::Value* found = param(params, *key);
    // The parameter's value is returned without evaluation, so an object in it that looks like a
    // template stays plain data.
    return found != nullptr ? *found : json::Value(nullptr);
  }
  if (const std::string* key = tag_text(value, "$case")) return evaluate_case(value, *key, params);
  if (const std::string* key = tag_text(value, "$when")) {
    if (!is_set(param(params, *key))) return nullptr;
    return entry_evaluated(value, "then", params);
  }

  // An object whose entries all drop out stays {} and is not null, so an enclosing object or list
  // keeps it.
  json::Value out = json::Value::object();
  for (auto entry = value.begin(); entry != value.end(); ++entry) {
    json::Value evaluated = resolve_templates(*entry, params);
    if (!evaluated.is_null()) out[entry.key()] = std::move(evaluated);
  }
  return out;
}

SourceMap resolve_sources(const SourceMap& sources, const ParamMap& params) {
  SourceMap out;
  for (const auto& [name, source_template] : sources) {
    json::Value resolved = resolve_templates(source_template, params);
    // With "gifts" false, {"event": {"$when": "gifts", "then": "gift"}} resolves to {}, and the
    // source is left out.
    if (resolved.is_object() && !resolved.empty()) out.emplace(name, std::move(resolved));
  }
  return out;
}

}  // namespace qv::app::overlays
