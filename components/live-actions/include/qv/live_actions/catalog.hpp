// qv/live_actions/catalog.hpp - the action catalogue: the seven actions a rule can run.
//
// Each action lists its parameters with type, limits, default and translation keys; the rules
// editor builds its forms from the catalogue's JSON form (`catalog_json`), and the validator
// enforces the same limits. Translation keys are "agent.live_profiles.actions.<action id>.<field>"
// (with "_help" for help texts and ".name" for the action's name) and
// "agent.live_profiles.options.<field>.<value>"; the action id is the key with "." replaced by "_".
//
// Lives on: any thread (plain values built on request).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/value.hpp"

namespace qv::live_actions {

// The output channel an action occupies.
enum class ActionResource : std::uint8_t { Tts, Input, None };

// "tts", "input", "none".
[[nodiscard]] std::string_view as_str(ActionResource resource) noexcept;

struct TextFieldType {
  std::uint32_t min_length = 0;  // characters
  std::uint32_t max_length = 0;
  bool multiline = false;
  bool variables = false;  // template variables allowed
};
struct NumberFieldType {
  bool integer = true;
  double min = 0;
  double max = 0;
  double step = 1;
};
struct OptionDescriptor {
  std::string value;
  std::string label_key;
};
struct SelectFieldType {
  std::vector<OptionDescriptor> options;
};
struct ToggleFieldType {};
struct DurationFieldType {
  std::uint64_t min_ms = 0;
  std::uint64_t max_ms = 0;
};
struct KeysFieldType {
  std::uint32_t max_length = 0;
};
struct FileFieldType {
  std::uint32_t max_length = 0;
  std::vector<std::string> extensions;  // without the dot
};

using FieldType = std::variant<TextFieldType, NumberFieldType, SelectFieldType, ToggleFieldType, DurationFieldType,
                               KeysFieldType, FileFieldType>;

struct FieldDescriptor {
  std::string key;  // the parameter name inside `params`
  FieldType type;
  bool required = false;
  json::Value default_value;  // used when the parameter is absent
  std::string label_key;
  std::string help_key;  // label_key + "_help"
};

struct ActionDescriptor {
  std::string action_key;  // as written in a rule ("tts.say")
  std::string label_key;   // "agent.live_profiles.actions.<action id>.name"
  ActionResource resource = ActionResource::None;
  std::vector<FieldDescriptor> fields;
};

// "tts.say" -> "tts_say".
[[nodiscard]] std::string action_id(std::string_view action_key);

// Appends a field whose translation keys derive from the descriptor's action id and `key`.
void add_field(ActionDescriptor& descriptor, std::string_view key, FieldType type, bool required,
               json::Value default_value);
// Appends a select field of the given option values: not required, defaulting to the first value.
void add_select_field(ActionDescriptor& descriptor, std::string_view key, std::span<const std::string_view> values);

// The seven actions in their fixed order: "tts.say", "sound.play", "keys.press", "mouse.click",
// "mouse.move", "text.type", "wait"; each ends with the "start" select.
[[nodiscard]] std::vector<ActionDescriptor> action_catalog();

// The catalogue as the editor reads it: members in declared order ("action_key", "label_key",
// "resource", "fields"; per field "key", "type", the type's properties, "required", "default",
// "label_key", "help_key"), number limits as floating point, other limits as integers.
[[nodiscard]] json::OrderedValue catalog_json(const std::vector<ActionDescriptor>& catalog);

}  // namespace qv::live_actions
