// overlays/controls.cpp - the field type's JSON form and the condition rule.
#include "overlays/controls.hpp"

#include <array>
#include <utility>

#include "overlays/json_equality.hpp"
#include "qv/json/error_text.hpp"

namespace qv::app::overlays {
namespace {

// Converts field types between text and enumeration and decides whether a field's condition holds.
// One table serves reading and writing, so a type added here works both ways; a type left out
// reads as `Unknown` and is written as "unknown".
constexpr std::array<std::pair<std::string_view, FieldType>, 10> kFieldTypes{{
    {"number", FieldType::Number},
    {"int", FieldType::Int},
    {"range", FieldType::Range},
    {"bool", FieldType::Bool},
    {"select", FieldType::Select},
    {"text", FieldType::Text},
    {"color", FieldType::Color},
    {"gift", FieldType::Gift},
    {"list", FieldType::List},
    {"gift_slots", FieldType::GiftSlots},
}};

FieldType field_type_of(std::string_view text) noexcept {
  for (const auto& [name, type] : kFieldTypes) {
    if (name == text) return type;
  }
  return FieldType::Unknown;
}

}  // namespace

std::string_view field_type_text(FieldType type) noexcept {
  for (const auto& [name, known] : kFieldTypes) {
    if (known == type) return name;
  }
  return "unknown";
}

// An object must have one member whose value is null: {"int":null} gives `Int`, {"int":1} fails,
// and {"other":null} gives `Unknown`, just as the plain text "other" does.
std::expected<FieldType, json::ReadError> read_field_type(json::NodeView view) {
  if (view.kind() == json::Kind::String) return field_type_of(view.string());
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "string or map"));
  if (view.size() != 1) return std::unexpected(json::invalid_value("map", "map with a single key"));
  FieldType type = FieldType::Unknown;
  auto walked = view.each_member([&](std::string_view key, json::NodeView payload) -> std::expected<void, json::ReadError> {
    // Set before the payload is checked, but a failed walk returns the error and drops it.
    type = field_type_of(key);
    if (payload.kind() != json::Kind::Null) return std::unexpected(json::invalid_type(payload, "unit"));
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return type;
}

json::OrderedValue write_field_type(const FieldType& type) { return json::OrderedValue(field_type_text(type)); }

bool condition_holds(const VisibleIf& condition, const ParamMap& params) {
  const auto found = params.find(condition.key);
  // `equals` wins when both tests are present, and `in` is then not looked at. A parameter that is
  // missing equals nothing.
  if (condition.equals) return found != params.end() && same_json(found->second, *condition.equals);
  if (condition.in) {
    if (found == params.end()) return false;
    // An empty `in` list never holds, unlike an absent one.
    for (const json::Value& candidate : *condition.in) {
      if (same_json(found->second, candidate)) return true;
    }
    return false;
  }
  return true;
}

}  // namespace qv::app::overlays
