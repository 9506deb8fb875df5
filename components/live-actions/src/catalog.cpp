// qv/live_actions/catalog.cpp - the catalogue's contents and its JSON form.
#include "qv/live_actions/catalog.hpp"

#include <array>
#include <utility>

#include "action_checks.hpp"

namespace qv::live_actions {
namespace {

constexpr std::string_view kKeyPrefix = "agent.live_profiles";

constexpr std::array<std::string_view, 4> kPolicies = {"default", "wait", "interrupt", "duck"};

NumberFieldType integer_range(double min, double max) { return NumberFieldType{true, min, max, 1}; }

ActionDescriptor start_descriptor(std::string_view action_key) {
  ActionDescriptor descriptor;
  descriptor.action_key = std::string(action_key);
  return descriptor;
}

// The "start" select that ends every action, then the derived members.
ActionDescriptor finish(ActionDescriptor descriptor) {
  add_select_field(descriptor, "start", kStarts);
  descriptor.label_key = std::string(kKeyPrefix) + ".actions." + action_id(descriptor.action_key) + ".name";
  if (descriptor.action_key == "wait") {
    descriptor.resource = ActionResource::None;
  } else if (descriptor.action_key == "tts.say" || descriptor.action_key == "sound.play") {
    descriptor.resource = ActionResource::Tts;
  } else {
    descriptor.resource = ActionResource::Input;
  }
  return descriptor;
}

// Appends "type" and the type's properties.
void add_type_members(json::OrderedValue& out, const FieldType& type) {
  if (const auto* text = std::get_if<TextFieldType>(&type)) {
    out["type"] = "text";
    out["min_length"] = text->min_length;
    out["max_length"] = text->max_length;
    out["multiline"] = text->multiline;
    out["variables"] = text->variables;
  } else if (const auto* number = std::get_if<NumberFieldType>(&type)) {
    out["type"] = "number";
    out["integer"] = number->integer;
    out["min"] = number->min;
    out["max"] = number->max;
    out["step"] = number->step;
  } else if (const auto* select = std::get_if<SelectFieldType>(&type)) {
    out["type"] = "select";
    out["options"] = json::OrderedValue::array();
    for (const OptionDescriptor& option : select->options) {
      json::OrderedValue item = json::OrderedValue::object();
      item["value"] = option.value;
      item["label_key"] = option.label_key;
      out["options"].push_back(std::move(item));
    }
  } else if (std::holds_alternative<ToggleFieldType>(type)) {
    out["type"] = "toggle";
  } else if (const auto* duration = std::get_if<DurationFieldType>(&type)) {
    out["type"] = "duration";
    out["min_ms"] = duration->min_ms;
    out["max_ms"] = duration->max_ms;
  } else if (const auto* keys = std::get_if<KeysFieldType>(&type)) {
    out["type"] = "keys";
    out["max_length"] = keys->max_length;
  } else if (const auto* file = std::get_if<FileFieldType>(&type)) {
    out["type"] = "file";
    out["max_length"] = file->max_length;
    out["extensions"] = file->extensions;
  }
}

}  // namespace

std::string_view as_str(ActionResource resource) noexcept {
  switch (resource) {
    case ActionResource::Tts: return "tts";
    case ActionResource::Input: return "input";
    case ActionResource::None: return "none";
  }
  return "none";
}

std::string action_id(std::string_view action_key) {
  std::string id(action_key);
  for (char& c : id) {
    if (c == '.') c = '_';
  }
  return id;
}

void add_field(ActionDescriptor& descriptor, std::string_view key, FieldType type, bool required,
               json::Value default_value) {
  FieldDescriptor field;
  field.key = std::string(key);
  field.type = std::move(type);
  field.required = required;
  field.default_value = std::move(default_value);
  field.label_key = std::string(kKeyPrefix) + ".actions." + action_id(descriptor.action_key) + "." + field.key;
  field.help_key = field.label_key + "_help";
  descriptor.fields.push_back(std::move(field));
}

void add_select_field(ActionDescriptor& descriptor, std::string_view key, std::span<const std::string_view> values) {
  SelectFieldType select;
  for (std::string_view value : values) {
    std::string label_key(kKeyPrefix);
    label_key.append(".options.").append(key).append(".").append(value);
    select.options.push_back({std::string(value), std::move(label_key)});
  }
  json::Value first = values.empty() ? json::Value("") : json::Value(std::string(values.front()));
  add_field(descriptor, key, std::move(select), false, std::move(first));
}

std::vector<ActionDescriptor> action_catalog() {
  std::vector<ActionDescriptor> catalog;

  ActionDescriptor say = start_descriptor("tts.say");
  add_field(say, "text", TextFieldType{1, 200, false, true}, true, "");
  add_field(say, "preset_id", TextFieldType{0, 100, false, false}, false, "");
  add_select_field(say, "policy", kPolicies);
  catalog.push_back(finish(std::move(say)));

  ActionDescriptor sound = start_descriptor("sound.play");
  add_field(sound, "file", FileFieldType{1024, {"wav", "mp3", "ogg"}}, true, "");
  add_field(sound, "volume", integer_range(0, 100), false, 80);
  add_select_field(sound, "policy", kPolicies);
  catalog.push_back(finish(std::move(sound)));

  ActionDescriptor keys = start_descriptor("keys.press");
  add_field(keys, "keys", KeysFieldType{200}, true, "");
  add_field(keys, "times", integer_range(1, 1000), false, 1);
  add_field(keys, "interval_ms", DurationFieldType{0, 60000}, false, 100);
  add_field(keys, "hold_ms", DurationFieldType{10, 60000}, false, 40);
  catalog.push_back(finish(std::move(keys)));

  ActionDescriptor click = start_descriptor("mouse.click");
  add_select_field(click, "button", kButtons);
  add_field(click, "x", integer_range(-100000, 100000), false, -1);
  add_field(click, "y", integer_range(-100000, 100000), false, -1);
  add_field(click, "clicks", integer_range(1, 100), false, 1);
  add_field(click, "interval_ms", DurationFieldType{0, 60000}, false, 100);
  add_field(click, "hold_ms", DurationFieldType{10, 60000}, false, 40);
  catalog.push_back(finish(std::move(click)));

  ActionDescriptor move = start_descriptor("mouse.move");
  add_field(move, "x", integer_range(-100000, 100000), true, 0);
  add_field(move, "y", integer_range(-100000, 100000), true, 0);
  add_field(move, "relative", ToggleFieldType{}, false, false);
  catalog.push_back(finish(std::move(move)));

  ActionDescriptor type = start_descriptor("text.type");
  add_field(type, "text", TextFieldType{1, 500, false, true}, true, "");
  add_field(type, "enter", ToggleFieldType{}, false, false);
  add_field(type, "char_interval_ms", DurationFieldType{0, 1000}, false, 15);
  catalog.push_back(finish(std::move(type)));

  ActionDescriptor wait = start_descriptor("wait");
  add_field(wait, "ms", DurationFieldType{0, 60000}, true, 1000);
  catalog.push_back(finish(std::move(wait)));

  return catalog;
}

json::OrderedValue catalog_json(const std::vector<ActionDescriptor>& catalog) {
  json::OrderedValue out = json::OrderedValue::array();
  for (const ActionDescriptor& action : catalog) {
    json::OrderedValue item = json::OrderedValue::object();
    item["action_key"] = action.action_key;
    item["label_key"] = action.label_key;
    item["resource"] = std::string(as_str(action.resource));
    item["fields"] = json::OrderedValue::array();
    for (const FieldDescriptor& field : action.fields) {
      json::OrderedValue entry = json::OrderedValue::object();
      entry["key"] = field.key;
      add_type_members(entry, field.type);
      entry["required"] = field.required;
      entry["default"] = json::to_ordered(field.default_value);
      entry["label_key"] = field.label_key;
      entry["help_key"] = field.help_key;
      item["fields"].push_back(std::move(entry));
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace qv::live_actions
