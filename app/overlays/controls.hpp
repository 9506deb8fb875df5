// overlays/controls.hpp - the controls document of an overlay kind ("quorvane-controls/v1").
//
// A kind's controls list the parameters a streamer fills in for an overlay of that kind: each
// field's key, type, default, limits and form hints, plus optional groups, sections and presets.
// The document is read only as part of a package manifest (manifest.hpp); every record may be
// written as a JSON object or as an array of its field values in declaration order. Keys a record
// does not name are ignored; nothing ties the records together (keys may repeat, `min` may
// exceed `max`): the parameter checks simply reject every value such a field cannot hold.
//
// Lives on: any thread (plain values).
// Errors: reading fails with the JSON reader's qv::json::ReadError ("struct VisibleIf with 3 elements").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "overlays/params.hpp"
#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

// The type of a parameter's value. A type text the reader does not know reads as Unknown, and a
// field of that type accepts no value.
enum class FieldType : std::uint8_t { Number, Int, Range, Bool, Select, Text, Color, Gift, List, GiftSlots, Unknown };

// "number", "int", ..., "gift_slots"; "unknown" for Unknown.
[[nodiscard]] std::string_view field_type_text(FieldType type) noexcept;

// How the form draws an input; an unknown text fails the read.
enum class Appearance : std::uint8_t { Dropdown, Pills, Switch, Checkbox };

// The type of each element of a list value; an unknown text fails the read.
enum class ItemType : std::uint8_t { Text, Int, Gift };

// A condition on one parameter: with `equals`, the parameter equals it; else with `in`, the
// parameter equals one element; with neither it always holds. JSON null as `equals` reads as
// absent, so a condition cannot test for null.
struct VisibleIf {
  std::string key;
  std::optional<json::Value> equals;
  std::optional<std::vector<json::Value>> in;
};

// Slot counts of a gift_slots field.
struct SlotsCfg {
  std::uint64_t default_count = 0;  // handed to the UI only
  std::uint64_t max_count = 0;      // most slots per team, or in total without teams
};

struct Team {
  std::string id;
  std::string label;
  std::optional<std::string> icon;
};

struct Group {
  std::string id;
  std::string label;
  std::optional<std::string> icon;
};

struct Section {
  std::string id;
  std::string label;
  std::optional<std::string> help;
  std::optional<std::string> icon;
  bool collapsed = false;
};

struct Preset {
  std::string id;
  std::string label;
  ParamMap values;
};

struct SelectOption {
  std::string value;
  std::string label;
};

// One parameter of a kind.
struct Field {
  std::string key;
  FieldType type = FieldType::Unknown;
  std::string label;  // in the package's source language (Spanish)
  std::optional<std::string> help;
  std::optional<std::string> group;
  std::optional<std::string> section;
  json::Value default_value;  // JSON key "default"; null is a valid default
  std::optional<VisibleIf> visible_if;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  std::optional<std::string> unit;
  bool unit_i18n = false;
  std::optional<SlotsCfg> slots;
  std::vector<Team> teams;
  std::optional<std::vector<std::string>> actions;  // absent: any well-formed action key
  std::vector<Field> slot_params;
  std::optional<std::string> team_param;
  std::vector<SelectOption> options;
  std::optional<Appearance> appearance;
  std::optional<std::uint64_t> min_length;
  std::optional<std::uint64_t> max_length;  // 200 characters when absent
  bool multiline = false;
  std::optional<ItemType> item_type;  // text when absent
  std::optional<std::uint64_t> max_items;
  std::optional<std::uint64_t> item_max_length;  // 100 characters when absent
};

struct Controls {
  std::string schema;  // "quorvane-controls/v1" in the built-in package; not compared
  std::vector<Group> groups;
  std::vector<Section> sections;
  std::vector<Preset> presets;
  std::vector<Field> config;
};

// True when the condition holds for these parameters (JSON equality: 1 and 1.0 differ).
[[nodiscard]] bool condition_holds(const VisibleIf& condition, const ParamMap& params);

// The FieldType's JSON form: its text, or a one-member object whose value is null.
[[nodiscard]] std::expected<FieldType, json::ReadError> read_field_type(json::NodeView view);
[[nodiscard]] json::OrderedValue write_field_type(const FieldType& type);

constexpr auto json_shape(std::type_identity<FieldType>) {
  return json::custom<FieldType>(&read_field_type, &write_field_type);
}

constexpr auto json_shape(std::type_identity<Appearance>) {
  return json::enumeration<Appearance>({{"dropdown", Appearance::Dropdown},
                                        {"pills", Appearance::Pills},
                                        {"switch", Appearance::Switch},
                                        {"checkbox", Appearance::Checkbox}});
}

constexpr auto json_shape(std::type_identity<ItemType>) {
  return json::enumeration<ItemType>({{"text", ItemType::Text}, {"int", ItemType::Int}, {"gift", ItemType::Gift}});
}

constexpr auto json_shape(std::type_identity<VisibleIf>) {
  return json::record<VisibleIf>("VisibleIf", json::field("key", &VisibleIf::key),
                                 json::field("equals", &VisibleIf::equals), json::field("in", &VisibleIf::in));
}

constexpr auto json_shape(std::type_identity<SlotsCfg>) {
  return json::record<SlotsCfg>("SlotsCfg", json::field("default_count", &SlotsCfg::default_count),
                                json::field("max_count", &SlotsCfg::max_count));
}

constexpr auto json_shape(std::type_identity<Team>) {
  return json::record<Team>("Team", json::field("id", &Team::id), json::field("label", &Team::label),
                            json::field("icon", &Team::icon));
}

constexpr auto json_shape(std::type_identity<Group>) {
  return json::record<Group>("Group", json::field("id", &Group::id), json::field("label", &Group::label),
                             json::field("icon", &Group::icon));
}

constexpr auto json_shape(std::type_identity<Section>) {
  return json::record<Section>("Section", json::field("id", &Section::id), json::field("label", &Section::label),
                               json::field("help", &Section::help), json::field("icon", &Section::icon),
                               json::field("collapsed", &Section::collapsed, json::kDefault));
}

constexpr auto json_shape(std::type_identity<Preset>) {
  return json::record<Preset>("Preset", json::field("id", &Preset::id), json::field("label", &Preset::label),
                              json::field("values", &Preset::values));
}

constexpr auto json_shape(std::type_identity<SelectOption>) {
  return json::record<SelectOption>("SelectOption", json::field("value", &SelectOption::value),
                                    json::field("label", &SelectOption::label));
}

constexpr auto json_shape(std::type_identity<Field>) {
  using json::field;
  using json::kDefault;
  return json::record<Field>(
      "Field", field("key", &Field::key), field("type", &Field::type), field("label", &Field::label),
      field("help", &Field::help), field("group", &Field::group), field("section", &Field::section),
      field("default", &Field::default_value), field("visible_if", &Field::visible_if), field("min", &Field::min),
      field("max", &Field::max), field("step", &Field::step), field("unit", &Field::unit),
      field("unit_i18n", &Field::unit_i18n, kDefault), field("slots", &Field::slots),
      field("teams", &Field::teams, kDefault), field("actions", &Field::actions),
      field("slot_params", &Field::slot_params, kDefault), field("team_param", &Field::team_param),
      field("options", &Field::options, kDefault), field("appearance", &Field::appearance),
      field("min_length", &Field::min_length), field("max_length", &Field::max_length),
      field("multiline", &Field::multiline, kDefault), field("item_type", &Field::item_type),
      field("max_items", &Field::max_items), field("item_max_length", &Field::item_max_length));
}

constexpr auto json_shape(std::type_identity<Controls>) {
  return json::record<Controls>("Controls", json::field("schema", &Controls::schema),
                                json::field("groups", &Controls::groups, json::kDefault),
                                json::field("sections", &Controls::sections, json::kDefault),
                                json::field("presets", &Controls::presets, json::kDefault),
                                json::field("config", &Controls::config));
}

}  // namespace qv::app::overlays
