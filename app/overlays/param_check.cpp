// overlays/param_check.cpp - the typed checks of one parameter value.
#include "overlays/param_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "qv/text/utf8.hpp"

namespace qv::app::overlays {
namespace {

using Problem = std::optional<ParamCode>;

// Checks one parameter value against the control field that describes it and reports the first
// problem found, or nothing when the value passes. validate_params picks the check by field type;
// the number checks share check_bounds, and the list and gift slot checks reuse the small
// predicates for gift ids and action keys. Gift slots can hold parameters of their own, which go
// back through validate_params, so the checks are recursive. No state is kept between calls, and
// the value is never changed.
constexpr std::size_t kGiftIdMaxBytes = 20;
constexpr std::size_t kColorBytes = 7;
constexpr std::size_t kActionKeyMinBytes = 2;
constexpr std::size_t kActionKeyMaxBytes = 48;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool is_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The id must be a JSON string of ASCII digits: "5655" passes, the number 5655 does not.
bool is_gift_id(const json::Value& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return !text.empty() && text.size() <= kGiftIdMaxBytes && std::all_of(text.begin(), text.end(), is_digit);
}

// Both letter cases pass here; effective_params upper-cases the colour afterwards. The size test
// comes first so that text[0] exists.
bool is_color(const json::Value& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == kColorBytes && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex);
}

// From 2 to 48 bytes, starting with a lower-case letter: "a_1" passes, "1a" and "a" do not. The
// length test guards text[0].
bool is_action_key(std::string_view text) noexcept {
  if (text.size() < kActionKeyMinBytes || text.size() > kActionKeyMaxBytes || !is_lower(text[0])) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

// A JSON number without fractional part (5 and 5.0 both qualify).
bool is_whole_number(const json::Value& value) {
  if (value.is_number_integer()) return true;
  if (!value.is_number_float()) return false;
  const double number = value.get<double>();
  // The finite test is needed because trunc leaves infinity unchanged, so infinity would otherwise
  // count as whole.
  return std::isfinite(number) && std::trunc(number) == number;
}

// The value must already be known to be a string, since get_ref throws on other types. Text limits
// use scalar_count, while gift ids and action keys are limited in bytes.
std::uint64_t text_length(const json::Value& text) {
  return qv::text::scalar_count(text.get_ref<const std::string&>());
}

// Both bounds are inclusive, and a missing bound sets no limit.
Problem check_bounds(const Field& field, double number) {
  if (field.min && number < *field.min) return ParamCode::OutOfRange;
  if (field.max && number > *field.max) return ParamCode::OutOfRange;
  return std::nullopt;
}

// A plain number is held to its bounds only; a step on the field is not looked at.
Problem check_number(const Field& field, const json::Value& value) {
  if (!value.is_number()) return ParamCode::InvalidType;
  return check_bounds(field, value.get<double>());
}

Problem check_int(const Field& field, const json::Value& value) {
  if (!is_whole_number(value)) return ParamCode::InvalidType;
  const double number = value.get<double>();
  if (auto bounds = check_bounds(field, number)) return bounds;
  if (field.step && *field.step > 0) {
    // Steps are counted from min, or from 0 without one: with min 1 and step 2, 5 leaves fmod(4,
    // 2) = 0 and passes, while 4 leaves fmod(3, 2) = 1 and is refused. The remainder must be
    // exactly zero.
    const double base = field.min.value_or(0.0);
    if (std::fmod(number - base, *field.step) != 0.0) return ParamCode::OutOfStep;
  }
  return std::nullopt;
}

Problem check_range(const Field& field, const json::Value& value) {
  if (!value.is_number()) return ParamCode::InvalidType;
  const double number = value.get<double>();
  if (auto bounds = check_bounds(field, number)) return bounds;
  // A step of 0 gives an infinite or undefined quotient, which the comparison never rejects.
  const double q = (number - field.min.value_or(0.0)) / field.step.value_or(1.0);
  // Division of fractions is inexact: with min 0 and step 0.1, 0.3 gives 2.9999999999999996
  // instead of 3, so the distance to the nearest whole number is held against a tolerance. A
  // missing step counts as 1 here, whereas check_int then tests no step.
  if (std::fabs(q - std::round(q)) > kRangeStepTolerance) return ParamCode::OutOfStep;
  return std::nullopt;
}

// The text must equal an option's value exactly, so a field without options refuses every string.
Problem check_select(const Field& field, const json::Value& value) {
  if (!value.is_string()) return ParamCode::InvalidType;
  const auto& text = value.get_ref<const std::string&>();
  const bool listed = std::any_of(field.options.begin(), field.options.end(),
                                  [&](const SelectOption& option) { return option.value == text; });
  return listed ? Problem() : ParamCode::InvalidOption;
}

Problem check_text(const Field& field, const json::Value& value) {
  if (!value.is_string()) return ParamCode::InvalidType;
  const std::uint64_t length = text_length(value);
  // A maximum applies even when the field sets none, but a minimum only when it is given, so empty
  // text passes by default.
  if (length > field.max_length.value_or(kDefaultMaxLength)) return ParamCode::TooLong;
  if (field.min_length && length < *field.min_length) return ParamCode::TooShort;
  return std::nullopt;
}

// A field without an item type holds text. Unlike check_text, an empty text item is refused;
// whole-number items are not held to the field's min and max.
bool list_item_ok(const Field& field, const json::Value& item) {
  switch (field.item_type.value_or(ItemType::Text)) {
    case ItemType::Text: {
      if (!item.is_string()) return false;
      const std::uint64_t length = text_length(item);
      return length > 0 && length <= field.item_max_length.value_or(kDefaultItemMaxLength);
    }
    case ItemType::Int: return is_whole_number(item);
    case ItemType::Gift: return is_gift_id(item);
  }
  return false;
}

// An empty list passes, repeated items are allowed, and without max_items the length is unlimited.
Problem check_list(const Field& field, const json::Value& value) {
  if (!value.is_array()) return ParamCode::InvalidType;
  if (field.max_items && value.size() > *field.max_items) return ParamCode::TooManyItems;
  for (const json::Value& item : value) {
    if (!list_item_ok(field, item)) return ParamCode::InvalidItem;
  }
  return std::nullopt;
}

// These are the same four keys as kSlotKeys in effective_params.cpp. A key added only here would
// pass the check and then be dropped when the slots are normalised.
bool is_slot_key(std::string_view key) noexcept {
  return key == "gift_id" || key == "action_key" || key == "team" || key == "params";
}

bool slot_action_ok(const Field& field, const json::Value& action) {
  if (!action.is_string() || !is_action_key(action.get_ref<const std::string&>())) return false;
  // No action list allows every well-formed key, whereas a list that is present but empty allows
  // none.
  if (!field.actions) return true;
  return std::find(field.actions->begin(), field.actions->end(), action.get_ref<const std::string&>()) !=
         field.actions->end();
}

bool slot_team_ok(const Field& field, const json::Value& slot) {
  const auto team = slot.find("team");
  // A field without teams refuses a slot that carries the key at all, even with null; a field with
  // teams requires it.
  if (field.teams.empty()) return team == slot.end();
  if (team == slot.end() || !team->is_string()) return false;
  const auto& id = team->get_ref<const std::string&>();
  return std::any_of(field.teams.begin(), field.teams.end(), [&](const Team& known) { return known.id == id; });
}

bool slot_params_ok(const Field& field, const json::Value& params) {
  if (!params.is_object()) return false;
  for (auto entry = params.begin(); entry != params.end(); ++entry) {
    const auto inner = std::find_if(field.slot_params.begin(), field.slot_params.end(),
                                    [&](const Field& candidate) { return candidate.key == entry.key(); });
    // A returned code means a problem, so it counts as failure here. The code itself is lost:
    // check_gift_slots reports the slot as InvalidItem.
    if (inner == field.slot_params.end() || validate_params(*inner, *entry)) return false;
  }
  return true;
}

// The parts of one slot that need no other slot: steps 1 to 6 of the slot check.
bool slot_shape_ok(const Field& field, const json::Value& slot) {
  if (!slot.is_object()) return false;
  for (auto entry = slot.begin(); entry != slot.end(); ++entry) {
    if (!is_slot_key(entry.key())) return false;
  }
  // gift_id, action_key and params may each be missing, but a key that is present must hold a
  // valid value, so null is refused.
  if (const auto gift = slot.find("gift_id"); gift != slot.end() && !is_gift_id(*gift)) return false;
  if (const auto action = slot.find("action_key"); action != slot.end() && !slot_action_ok(field, *action)) {
    return false;
  }
  // Called without looking for the key first, because a missing team can itself be the failure.
  if (!slot_team_ok(field, slot)) return false;
  if (const auto params = slot.find("params"); params != slot.end() && !slot_params_ok(field, *params)) return false;
  return true;
}

Problem check_gift_slots(const Field& field, const json::Value& value) {
  if (!value.is_array()) return ParamCode::InvalidType;
  // Without a slots setting the maximum is 0, so only an empty array passes.
  const std::uint64_t max_count = field.slots ? field.slots->max_count : 0;
  // At least 1, which keeps the division below from dividing by zero.
  const std::uint64_t groups = field.teams.empty() ? 1 : field.teams.size();
  // max_count comes from the package and may be any 64-bit number: the product saturates.
  const std::uint64_t limit =
      max_count > std::numeric_limits<std::uint64_t>::max() / groups ? std::numeric_limits<std::uint64_t>::max()
                                                                       : max_count * groups;
  // Refuses an oversized array before any slot is examined. With max_count 3 and two teams the
  // limit is 6, so four slots of one team get past this test and are stopped by the per-team count
  // below.
  if (value.size() > limit) return ParamCode::TooManyItems;

  std::map<std::string, std::uint64_t, std::less<>> per_team;
  std::set<std::string, std::less<>> gifts;
  for (const json::Value& slot : value) {
    // Must come before the reads below: it ensures that the slot is an object and that team and
    // gift_id, where present, are strings.
    if (!slot_shape_ok(field, slot)) return ParamCode::InvalidItem;
    const auto team = slot.find("team");
    const std::string team_id = team != slot.end() ? team->get<std::string>() : std::string();
    // A new entry starts at 0, so with max_count 3 the fourth slot of a team is refused. Slots of
    // a field without teams share one entry.
    if (++per_team[team_id] > max_count) return ParamCode::TooManyItems;
    if (const auto gift = slot.find("gift_id"); gift != slot.end()) {
      // insert reports false for a gift already seen. The set spans all teams, so two teams cannot
      // share a gift; slots without a gift are not compared.
      if (!gifts.insert(gift->get<std::string>()).second) return ParamCode::DuplicateGift;
    }
  }
  return std::nullopt;
}

}  // namespace

// The return after the switch answers values outside the enum.
std::string_view param_code_text(ParamCode code) noexcept {
  switch (code) {
    case ParamCode::UnknownKey: return "unknown_key";
    case ParamCode::InvalidType: return "invalid_type";
    case ParamCode::OutOfRange: return "out_of_range";
    case ParamCode::OutOfStep: return "out_of_step";
    case ParamCode::InvalidOption: return "invalid_option";
    case ParamCode::TooLong: return "too_long";
    case ParamCode::TooShort: return "too_short";
    case ParamCode::InvalidFormat: return "invalid_format";
    case ParamCode::TooManyItems: return "too_many_items";
    case ParamCode::InvalidItem: return "invalid_item";
    case ParamCode::DuplicateGift: return "duplicate_gift";
  }
  return "invalid_type";
}

// Looks only at keys, never at values. Problems come out in the map's order, and effective_params
// adds its own to the same list.
std::vector<ParamProblem> unknown_keys(const ParamMap& params, const std::vector<Field>& fields) {
  std::vector<ParamProblem> problems;
  for (const auto& [key, value] : params) {
    const bool known = std::any_of(fields.begin(), fields.end(), [&](const Field& field) { return field.key == key; });
    if (!known) problems.push_back({key, ParamCode::UnknownKey});
  }
  return problems;
}

std::optional<ParamCode> validate_params(const Field& field, const json::Value& value) {
  switch (field.type) {
    case FieldType::Number: return check_number(field, value);
    case FieldType::Int: return check_int(field, value);
    case FieldType::Range: return check_range(field, value);
    case FieldType::Bool: return value.is_boolean() ? Problem() : ParamCode::InvalidType;
    case FieldType::Select: return check_select(field, value);
    case FieldType::Text: return check_text(field, value);
    // Colours and gifts report InvalidFormat even when the value is not a string, unlike the other
    // types, which report InvalidType for a wrong JSON type.
    case FieldType::Color: return is_color(value) ? Problem() : ParamCode::InvalidFormat;
    case FieldType::Gift: return is_gift_id(value) ? Problem() : ParamCode::InvalidFormat;
    case FieldType::List: return check_list(field, value);
    case FieldType::GiftSlots: return check_gift_slots(field, value);
    // No value passes for a field of unknown type, so effective_params keeps the default and
    // reports any stored value.
    case FieldType::Unknown: return ParamCode::InvalidType;
  }
  return ParamCode::InvalidType;
}

}  // namespace qv::app::overlays
