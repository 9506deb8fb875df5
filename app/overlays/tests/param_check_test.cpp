// Tests of the typed parameter checks: every field type with its limits and defaults, gift slots
// with teams, actions and slot parameters, nonsensical field definitions, and unknown keys.
#include "overlays/param_check.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace param_check_test {
namespace {

struct Case {
  std::string_view field;     // a Field as JSON; "key", "label" and "default" are added
  std::string_view value;     // the stored value as JSON
  std::string_view expected;  // the problem code, or "" when accepted
};

std::string check(std::string_view field_text, std::string_view value_text) {
  json::Value field_json = json::Value::parse(field_text);
  field_json["key"] = "k";
  field_json["label"] = "K";
  if (!field_json.contains("default")) field_json["default"] = nullptr;
  const auto field = json::read_value<Field>(field_json);
  EXPECT_TRUE(field.has_value()) << field_text;
  if (!field) return "unreadable field";
  const auto problem = validate_params(*field, json::Value::parse(value_text));
  return problem ? std::string(param_code_text(*problem)) : std::string();
}

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(check(c.field, c.value), c.expected) << c.field << " with " << c.value;
}

TEST(ValidateParams, Numbers) {
  expect_cases({
      // int
      {R"({"type": "int", "min": 1, "max": 100000})", "0", "out_of_range"},
      {R"({"type": "int", "min": 1, "max": 100000})", "100001", "out_of_range"},
      {R"({"type": "int", "min": 1, "max": 100000})", "5.5", "invalid_type"},
      {R"({"type": "int", "min": 1, "max": 100000})", R"("5")", "invalid_type"},
      {R"({"type": "int", "min": 1, "max": 100000})", "5.0", ""},
      {R"({"type": "int", "min": 1, "max": 100000})", "1", ""},
      {R"({"type": "int", "min": 1, "max": 100000})", "100000", ""},
      {R"({"type": "int"})", "-18446744073709551615.0", ""},
      {R"({"type": "int"})", "true", "invalid_type"},
      {R"({"type": "int", "min": 10, "step": 5})", "20", ""},
      {R"({"type": "int", "min": 10, "step": 5})", "22", "out_of_step"},
      {R"({"type": "int", "step": 5})", "20", ""},
      {R"({"type": "int", "step": 5})", "12", "out_of_step"},
      {R"({"type": "int", "step": 5})", "-15", ""},
      {R"({"type": "int", "step": 0})", "7", ""},
      {R"({"type": "int", "step": -5})", "7", ""},
      {R"({"type": "int", "min": 0, "step": 0.1})", "0.3", "invalid_type"},
      // range
      {R"({"type": "range", "min": 0, "step": 0.1})", "0.3", ""},
      {R"({"type": "range", "min": 0, "step": 0.1})", "0.35", "out_of_step"},
      {R"({"type": "range", "min": 0, "max": 1, "step": 0.1})", "1.1", "out_of_range"},
      {R"({"type": "range"})", "2.5", "out_of_step"},
      {R"({"type": "range"})", "-3", ""},
      {R"({"type": "range", "min": 0.5})", "2.5", ""},
      {R"({"type": "range", "step": 0})", "2.5", ""},
      {R"({"type": "range", "min": 2, "step": 0})", "2", ""},
      {R"({"type": "range"})", "null", "invalid_type"},
      // number: no step grid
      {R"({"type": "number", "step": 5})", "7", ""},
      {R"({"type": "number", "min": -1.5, "max": 1.5})", "-1.6", "out_of_range"},
      {R"({"type": "number", "min": -1.5, "max": 1.5})", "1.5", ""},
      {R"({"type": "number"})", R"("7")", "invalid_type"},
      // min above max rejects every number
      {R"({"type": "int", "min": 10, "max": 1})", "5", "out_of_range"},
      {R"({"type": "int", "min": 10, "max": 1})", "10", "out_of_range"},
      {R"({"type": "range", "min": 10, "max": 1})", "1", "out_of_range"},
      {R"({"type": "number", "min": 10, "max": 1})", "10", "out_of_range"},
  });
}

TEST(ValidateParams, TextsChoicesAndFormats) {
  std::string enye20 = "\"";
  for (int i = 0; i < 20; ++i) enye20 += "ñ";
  const std::string enye21 = enye20 + "ñ\"";
  enye20 += "\"";
  const std::string chars200 = std::string("\"").append(200, 'x').append("\"");
  const std::string chars201 = std::string("\"").append(201, 'x').append("\"");
  const std::string digits21 = std::string("\"").append(21, '7').append("\"");
  const std::string digits20 = std::string("\"").append(20, '7').append("\"");
  expect_cases({
      {R"({"type": "bool"})", "true", ""},
      {R"({"type": "bool"})", "false", ""},
      {R"({"type": "bool"})", "0", "invalid_type"},
      {R"({"type": "bool"})", R"("true")", "invalid_type"},
      {R"({"type": "select", "options": [{"value": "live", "label": "L"}, {"value": "now", "label": "N"}]})",
       R"("now")", ""},
      {R"({"type": "select", "options": [{"value": "live", "label": "L"}, {"value": "now", "label": "N"}]})",
       R"("Live")", "invalid_option"},
      {R"({"type": "select", "options": [{"value": "live", "label": "L"}]})", "1", "invalid_type"},
      {R"({"type": "select"})", R"("live")", "invalid_option"},
      {R"({"type": "text", "max_length": 20})", enye20, ""},
      {R"({"type": "text", "max_length": 20})", enye21, "too_long"},
      {R"({"type": "text", "min_length": 1})", R"("")", "too_short"},
      {R"({"type": "text", "min_length": 30, "max_length": 20})", enye21, "too_long"},
      {R"({"type": "text", "min_length": 30, "max_length": 20})", enye20, "too_short"},
      {R"({"type": "text"})", chars200, ""},
      {R"({"type": "text"})", chars201, "too_long"},
      {R"({"type": "text", "multiline": true})", "[]", "invalid_type"},
      {R"({"type": "color"})", R"("#ff3b5c")", ""},
      {R"({"type": "color"})", R"("#A1b2C3")", ""},
      {R"({"type": "color"})", R"("#FFF")", "invalid_format"},
      {R"({"type": "color"})", R"("FF3B5C")", "invalid_format"},
      {R"({"type": "color"})", R"("#12345g")", "invalid_format"},
      {R"({"type": "color"})", R"("#ff3b5c ")", "invalid_format"},
      {R"({"type": "color"})", "16711680", "invalid_format"},
      {R"({"type": "gift"})", R"("5655")", ""},
      {R"({"type": "gift"})", digits20, ""},
      {R"({"type": "gift"})", digits21, "invalid_format"},
      {R"({"type": "gift"})", R"("")", "invalid_format"},
      {R"({"type": "gift"})", R"("56a5")", "invalid_format"},
      {R"({"type": "gift"})", "5655", "invalid_format"},
      {R"({"type": "slider"})", "3", "invalid_type"},
      {R"({"type": "slider"})", "null", "invalid_type"},
  });
}

TEST(ValidateParams, Lists) {
  const std::string long_item = "[\"" + std::string(101, 'x') + "\"]";
  const std::string item100 = "[\"" + std::string(100, 'x') + "\"]";
  expect_cases({
      {R"({"type": "list", "item_type": "gift", "max_items": 10})", R"(["5655", "5269"])", ""},
      {R"({"type": "list", "item_type": "gift", "max_items": 10})", "[1,2,3,4,5,6,7,8,9,10,11]", "too_many_items"},
      {R"({"type": "list", "item_type": "gift"})", R"(["5655", 7])", "invalid_item"},
      {R"({"type": "list", "item_type": "int"})", "[1, 2.0, -3]", ""},
      {R"({"type": "list", "item_type": "int"})", "[1, 2.5]", "invalid_item"},
      {R"({"type": "list", "item_type": "int"})", R"(["1"])", "invalid_item"},
      {R"({"type": "list"})", R"(["a", ""])", "invalid_item"},
      {R"({"type": "list"})", R"(["a", "a"])", ""},
      {R"({"type": "list"})", "[]", ""},
      {R"({"type": "list"})", item100, ""},
      {R"({"type": "list"})", long_item, "invalid_item"},
      {R"({"type": "list", "item_max_length": 24})", R"(["Minecraft"])", ""},
      {R"({"type": "list", "item_max_length": 2})", R"(["abc"])", "invalid_item"},
      {R"({"type": "list", "max_items": 0})", R"(["a"])", "too_many_items"},
      {R"({"type": "list"})", R"("a")", "invalid_type"},
      {R"({"type": "list"})", "{}", "invalid_type"},
  });
}

TEST(ValidateParams, GiftSlots) {
  constexpr std::string_view kNoTeams = R"({"type": "gift_slots", "slots": {"default_count": 1, "max_count": 2}})";
  constexpr std::string_view kTeams =
      R"({"type": "gift_slots", "slots": {"default_count": 1, "max_count": 2},
          "teams": [{"id": "red", "label": "R"}, {"id": "blue", "label": "B"}]})";
  constexpr std::string_view kActions =
      R"({"type": "gift_slots", "slots": {"default_count": 1, "max_count": 5}, "actions": ["jump", "spin_2"]})";
  constexpr std::string_view kNoActions =
      R"({"type": "gift_slots", "slots": {"default_count": 1, "max_count": 5}, "actions": []})";
  constexpr std::string_view kSlotParams =
      R"({"type": "gift_slots", "slots": {"default_count": 1, "max_count": 5},
          "slot_params": [{"key": "times", "type": "int", "label": "T", "default": 1, "min": 1, "max": 5}]})";
  expect_cases({
      {R"({"type": "gift_slots"})", "[]", ""},
      {R"({"type": "gift_slots"})", "[{}]", "too_many_items"},
      {R"({"type": "gift_slots"})", "{}", "invalid_type"},
      {kNoTeams, R"([{"gift_id": "1"}, {"gift_id": "2"}])", ""},
      {kNoTeams, "[{}, {}]", ""},
      {kNoTeams, "[{}, {}, {}]", "too_many_items"},
      {kNoTeams, R"([{"gift_id": "1"}, {"gift_id": "1"}])", "duplicate_gift"},
      {kNoTeams, R"([{"gift_id": "1", "extra": 1}])", "invalid_item"},
      {kNoTeams, R"([{"team": "red"}])", "invalid_item"},
      {kNoTeams, R"([{"team": null}])", "invalid_item"},
      {kNoTeams, R"([{"gift_id": 1}])", "invalid_item"},
      {kNoTeams, R"([{"gift_id": null}])", "invalid_item"},
      {kNoTeams, R"([5])", "invalid_item"},
      {kNoTeams, R"([{"params": {}}])", ""},
      {kNoTeams, R"([{"params": {"x": 1}}])", "invalid_item"},
      {kTeams, R"([{"team": "red"}, {"team": "red"}, {"team": "blue"}, {"team": "blue"}])", ""},
      {kTeams, R"([{"team": "red"}, {"team": "red"}, {"team": "blue"}, {"team": "blue"}, {"team": "blue"}])",
       "too_many_items"},
      {kTeams, R"([{"team": "red"}, {"team": "red"}, {"team": "red"}])", "too_many_items"},
      // A bad slot before the count is exceeded reports the slot.
      {kTeams, R"([{"team": "red"}, {"team": "red"}, {"team": "green"}])", "invalid_item"},
      {kTeams, R"([{"gift_id": "1"}])", "invalid_item"},
      {kTeams, R"([{"team": 1}])", "invalid_item"},
      {kTeams, R"([{"team": "red", "gift_id": "9"}, {"team": "blue", "gift_id": "9"}])", "duplicate_gift"},
      {kActions, R"([{"action_key": "jump"}, {"action_key": "spin_2"}])", ""},
      {kActions, R"([{"action_key": "fly"}])", "invalid_item"},
      {kNoActions, R"([{"action_key": "jump"}])", "invalid_item"},
      {kNoActions, R"([{"gift_id": "5"}])", ""},
      {kSlotParams, R"([{"action_key": "any_key_9"}])", ""},
      {kSlotParams, R"([{"action_key": "a"}])", "invalid_item"},
      {kSlotParams, R"([{"action_key": "Jump"}])", "invalid_item"},
      {kSlotParams, R"([{"action_key": "9lives"}])", "invalid_item"},
      {kSlotParams, R"([{"action_key": "has-dash"}])", "invalid_item"},
      {kSlotParams, "[{\"action_key\": \"" + std::string("a") + std::string(47, 'b') + "\"}]", ""},
      {kSlotParams, "[{\"action_key\": \"" + std::string("a") + std::string(48, 'b') + "\"}]", "invalid_item"},
      {kSlotParams, R"([{"params": {"times": 3}}])", ""},
      {kSlotParams, R"([{"params": {"times": "3"}}])", "invalid_item"},
      {kSlotParams, R"([{"params": {"times": 9}}])", "invalid_item"},
      {kSlotParams, R"([{"params": {"other": 1}}])", "invalid_item"},
      {kSlotParams, R"([{"params": []}])", "invalid_item"},
  });
}

TEST(ValidateParams, SlotLimitsNearTheTopOfTheRangeDoNotOverflow) {
  // max_count × teams exceeds 64 bits; the limit saturates instead of wrapping to a small number.
  const std::string huge =
      R"({"type": "gift_slots", "slots": {"default_count": 0, "max_count": 18446744073709551615},
          "teams": [{"id": "a", "label": "A"}, {"id": "b", "label": "B"}, {"id": "c", "label": "C"}]})";
  expect_cases({
      {huge, R"([{"team": "a"}, {"team": "b"}, {"team": "c"}, {"team": "a"}])", ""},
  });
  const std::string wraps_to_two =
      R"({"type": "gift_slots", "slots": {"default_count": 0, "max_count": 9223372036854775809},
          "teams": [{"id": "a", "label": "A"}, {"id": "b", "label": "B"}]})";
  expect_cases({{wraps_to_two, R"([{"team": "a"}, {"team": "a"}, {"team": "a"}])", ""}});
}

TEST(UnknownKeys, OneProblemPerKeyInByteOrder) {
  json::Value fields_json = json::Value::parse(R"([
      {"key": "duration", "type": "int", "label": "D", "default": 60},
      {"key": "timed", "type": "bool", "label": "T", "default": true}])");
  const auto fields = json::read_value<std::vector<Field>>(fields_json);
  ASSERT_TRUE(fields.has_value());
  const ParamMap params{{"zeta", 1}, {"Zeta", 2}, {"duration", 3}, {"\xC3\xA9", 4}};
  const std::vector<ParamProblem> expected{
      {"Zeta", ParamCode::UnknownKey}, {"zeta", ParamCode::UnknownKey}, {"\xC3\xA9", ParamCode::UnknownKey}};
  EXPECT_EQ(unknown_keys(params, *fields), expected);
  EXPECT_EQ(unknown_keys(params, {}).size(), 4U);
  EXPECT_TRUE(unknown_keys({}, *fields).empty());
}

TEST(ParamCodeText, EveryCodeHasItsText) {
  const std::pair<ParamCode, std::string_view> codes[] = {
      {ParamCode::UnknownKey, "unknown_key"},     {ParamCode::InvalidType, "invalid_type"},
      {ParamCode::OutOfRange, "out_of_range"},    {ParamCode::OutOfStep, "out_of_step"},
      {ParamCode::InvalidOption, "invalid_option"}, {ParamCode::TooLong, "too_long"},
      {ParamCode::TooShort, "too_short"},         {ParamCode::InvalidFormat, "invalid_format"},
      {ParamCode::TooManyItems, "too_many_items"}, {ParamCode::InvalidItem, "invalid_item"},
      {ParamCode::DuplicateGift, "duplicate_gift"},
  };
  for (const auto& [code, text] : codes) EXPECT_EQ(param_code_text(code), text);
}

}  // namespace
}  // namespace param_check_test
}  // namespace qv::app::overlays
