// overlays/effective_params.cpp - stored parameters checked, normalised and completed with defaults.
#include "overlays/effective_params.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::app::overlays {
namespace {

// Walks the kind's control fields rather than the stored map, so the result holds no key that a
// field doesn't name. A stored value goes through validate_params first and is normalised only
// when that finds no problem. A refused value leaves the field's default in place and adds to the
// problems that unknown_keys began; a final sort brings both sorts together by key.
constexpr std::array<std::string_view, 4> kSlotKeys{"gift_id", "action_key", "team", "params"};

// Each slot keeps only its four known keys; an element that is not an object becomes {}.
json::Value normalized_slots(const json::Value& slots) {
  json::Value out = json::Value::array();
  for (const json::Value& slot : slots) {
    json::Value kept = json::Value::object();
    if (slot.is_object()) {
      for (const std::string_view key : kSlotKeys) {
        if (const auto found = slot.find(key); found != slot.end()) kept[std::string(key)] = *found;
      }
    }
    out.push_back(std::move(kept));
  }
  return out;
}

json::Value upper_ascii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Runs only on values validate_params has accepted. A colour such as "#a1b2c3" becomes "#A1B2C3",
// so each colour has one spelling.
json::Value normalized(const Field& field, const json::Value& value) {
  if (field.type == FieldType::GiftSlots && value.is_array()) return normalized_slots(value);
  if (field.type == FieldType::Color && value.is_string()) return upper_ascii(value.get_ref<const std::string&>());
  return value;
}

}  // namespace

EffectiveParams effective_params(const Kind& kind, const ParamMap& stored) {
  const std::vector<Field>& fields = kind.controls.config;
  EffectiveParams out;
  out.problems = unknown_keys(stored, fields);
  for (const Field& field : fields) {
    const auto found = stored.find(field.key);
    // The default is used as the kind gives it, neither checked nor normalised here.
    json::Value value = field.default_value;
    if (found != stored.end()) {
      if (const auto problem = validate_params(field, found->second)) {
        out.problems.push_back({field.key, *problem});
      } else {
        value = normalized(field, found->second);
      }
    }
    // When two fields share a key, the later field's value replaces the earlier one.
    out.params.insert_or_assign(field.key, std::move(value));
  }
  // Stability matters when two fields share a key and both refuse the value: their problems stay
  // in field order.
  std::stable_sort(out.problems.begin(), out.problems.end(),
                   [](const ParamProblem& a, const ParamProblem& b) { return a.key < b.key; });
  return out;
}

}  // namespace qv::app::overlays
