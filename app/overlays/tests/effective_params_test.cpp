// Tests of the effective parameters: unknown keys, refused values replaced by defaults, the
// normalisation of colours and gift slots, repeated field keys and the order of the problems.
#include "overlays/effective_params.hpp"

#include <gtest/gtest.h>

#include "builtin_fixture.hpp"
#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace effective_params_test {
namespace {

using testing::builtin_kind;

// Checks how a kind's fields and the raw values of an overlay become its final parameters and a
// list of problems. A problem does not stop the work: the field's default stands in for a refused
// value, and a key without a field is left out. Some tests use kinds of the built-in package,
// others build one from field JSON to get repeated keys, unknown types or null defaults. If that
// JSON does not parse, the helper records a failure and returns a kind without fields.
Kind kind_with_fields(std::string_view config) {
  Kind kind;
  kind.id = "test";
  auto fields = json::read_text<std::vector<Field>>(config);
  EXPECT_TRUE(fields.has_value()) << (fields ? "" : fields.error().message);
  if (fields) kind.controls.config = std::move(*fields);
  return kind;
}

TEST(EffectiveParams, UnknownKeysAreReportedAndDropped) {
  const Kind& poll = builtin_kind("chat_poll");
  const EffectiveParams out = effective_params(poll, {{"duration", 90}, {"colour", "red"}});
  const std::vector<ParamProblem> expected{{"colour", ParamCode::UnknownKey}};
  EXPECT_EQ(out.problems, expected);
  EXPECT_EQ(out.params.at("duration"), 90);
  EXPECT_EQ(out.params.count("colour"), 0U);
  // One entry per field, whether given or not. This count relies on chat_poll having no repeated
  // key, since fields that share a key share one entry.
  EXPECT_EQ(out.params.size(), poll.controls.config.size());
  for (const Field& field : poll.controls.config) {
    if (field.key != "duration") {
      EXPECT_EQ(out.params.at(field.key), field.default_value) << field.key;
    }
  }
}

TEST(EffectiveParams, RefusedValuesTakeTheDefaultAndProblemsComeSortedByKey) {
  const Kind& battle = builtin_kind("team_battle");
  const EffectiveParams out = effective_params(
      battle, {{"duration", 5}, {"a_name", ""}, {"mode", "both"}, {"zzz", 1}, {"b_color", "#00ff7f"}});
  // The expected order is by key, not the order in which the values are written above. The
  // accepted b_color has no entry.
  const std::vector<ParamProblem> expected{{"a_name", ParamCode::TooShort},
                                           {"duration", ParamCode::OutOfRange},
                                           {"mode", ParamCode::InvalidOption},
                                           {"zzz", ParamCode::UnknownKey}};
  EXPECT_EQ(out.problems, expected);
  EXPECT_EQ(out.params.at("a_name"), "Rojo");
  // A refused number is not moved to the nearest bound: 5 is out of range and gives the default
  // 180.
  EXPECT_EQ(out.params.at("duration"), 180);
  EXPECT_EQ(out.params.at("mode"), "gifts");
  // An accepted colour still changes, to upper case, and that is not reported as a problem.
  EXPECT_EQ(out.params.at("b_color"), "#00FF7F");
  EXPECT_EQ(out.params.at("a_color"), "#FF3B5C");
}

TEST(EffectiveParams, NormalisesColoursAndGiftSlots) {
  const Kind kind = kind_with_fields(R"([
      {"key": "tint", "type": "color", "label": "C", "default": "#000000"},
      {"key": "slots", "type": "gift_slots", "label": "S", "default": [],
       "slots": {"default_count": 1, "max_count": 5}}])");
  // A colour is upper-cased in ASCII only; a non-ASCII letter never passes the check, so the
  // default stands in for it.
  EffectiveParams out = effective_params(kind, {{"tint", "#a1b2c3"}});
  EXPECT_EQ(out.params.at("tint"), "#A1B2C3");
  // The two escaped bytes are one accented letter in UTF-8. The text is seven bytes long, just
  // like a real colour, so a check of the byte length alone would let it through.
  out = effective_params(kind, {{"tint", "#a1b2\xC3\xA9"}});
  EXPECT_EQ(out.params.at("tint"), "#000000");
  ASSERT_EQ(out.problems.size(), 1U);
  EXPECT_EQ(out.problems[0].code, ParamCode::InvalidFormat);

  // Only accepted slots reach the normalisation, which keeps the four known keys of each.
  out = effective_params(kind, {{"slots", json::Value::parse(R"([{"gift_id": "5", "action_key": "jump"}, {}])")}});
  EXPECT_TRUE(out.problems.empty());
  // The empty slot stays as {} and gains no members, so the first slot and the second keep their
  // places.
  EXPECT_EQ(json::to_text(out.params.at("slots")), R"([{"action_key":"jump","gift_id":"5"},{}])");
  EXPECT_EQ(out.params.at("slots").size(), 2U);
}

// Both fields use the key "n". Each one is checked, but the result has room for one entry, so the
// later field decides it.
TEST(EffectiveParams, RepeatedFieldKeysKeepTheLastEntryAndCheckEach) {
  const Kind kind = kind_with_fields(R"([
      {"key": "n", "type": "int", "label": "A", "default": 1, "max": 10},
      {"key": "n", "type": "text", "label": "B", "default": "x"}])");
  EffectiveParams out = effective_params(kind, {});
  EXPECT_TRUE(out.problems.empty());
  EXPECT_EQ(out.params.size(), 1U);
  EXPECT_EQ(out.params.at("n"), "x");

  out = effective_params(kind, {{"n", 50}});
  // 50 is above the first field's maximum of 10 and is not text for the second, so one value gives
  // two problems. With equal keys they stay in field order.
  const std::vector<ParamProblem> expected{{"n", ParamCode::OutOfRange}, {"n", ParamCode::InvalidType}};
  EXPECT_EQ(out.problems, expected);
  EXPECT_EQ(out.params.at("n"), "x");
}

TEST(EffectiveParams, AbsentKeysAreNotCheckedAndNullDefaultsStay) {
  // "slider" is not a known type and reads as Unknown. With no value given there is nothing to
  // check, and the default 3 is used as it is.
  const Kind kind = kind_with_fields(R"([
      {"key": "mystery", "type": "slider", "label": "M", "default": 3},
      {"key": "maybe", "type": "text", "label": "T", "default": null}])");
  EffectiveParams out = effective_params(kind, {});
  EXPECT_TRUE(out.problems.empty());
  EXPECT_EQ(out.params.at("mystery"), 3);
  EXPECT_TRUE(out.params.at("maybe").is_null());

  out = effective_params(kind, {{"mystery", 3}, {"maybe", 4}});
  // A field of unknown type refuses any value tried here, even 3, which equals its default.
  // "maybe" comes before "mystery" although the fields are declared the other way round.
  const std::vector<ParamProblem> expected{{"maybe", ParamCode::InvalidType}, {"mystery", ParamCode::InvalidType}};
  EXPECT_EQ(out.problems, expected);
  EXPECT_EQ(out.params.at("mystery"), 3);
  // The null default takes the place of the refused 4 without being checked against the text type
  // itself.
  EXPECT_TRUE(out.params.at("maybe").is_null());

  // With no fields, a given key can only be unknown, and the result stays empty.
  const EffectiveParams none = effective_params(Kind{}, {{"a", 1}});
  EXPECT_TRUE(none.params.empty());
  ASSERT_EQ(none.problems.size(), 1U);
  EXPECT_EQ(none.problems[0].code, ParamCode::UnknownKey);
}

}  // namespace
}  // namespace effective_params_test
}  // namespace qv::app::overlays
