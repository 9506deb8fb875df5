// Tests for reading records: object and array forms, required fields, defaults, repeated keys.
#include <string>

#include <gtest/gtest.h>

#include "sample_records.hpp"

namespace qv::json {
namespace record_reader_test {
namespace {

using json_test::Badges;
using json_test::Event;
using json_test::EventType;
using json_test::Mode;
using json_test::Pair;
using json_test::Settings;
using json_test::Single;
using json_test::Tree;
using json_test::User;

struct Refused {
  std::string text;
  std::string message;
};

// Cases that fail the same way from a text and from a parsed Value.
class RecordRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(RecordRefused, FromTextAndFromValue) {
  const auto from_text = read_text<Event>(GetParam().text);
  ASSERT_FALSE(from_text.has_value()) << GetParam().text;
  EXPECT_EQ(from_text.error().message, GetParam().message);
  const auto from_value = read_value<Event>(Value::parse(GetParam().text));
  ASSERT_FALSE(from_value.has_value()) << GetParam().text;
  EXPECT_EQ(from_value.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRefused,
    ::testing::Values(
        Refused{"{}", "missing field `v`"},
        Refused{R"({"test": true, "type": "gift"})", "missing field `v`"},
        Refused{R"({"v": 1, "test": true})", "missing field `type`"},
        Refused{R"({"v": 300, "type": "gift", "test": true})", "invalid value: integer `300`, expected u8"},
        Refused{R"({"v": 1, "type": "gift", "test": 0})", "invalid type: integer `0`, expected a boolean"},
        Refused{"null", "invalid type: null, expected struct Event"},
        Refused{R"("event")", R"(invalid type: string "event", expected struct Event)"},
        Refused{"1.5", "invalid type: floating point `1.5`, expected struct Event"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "user": {}})", "missing field `user_id`"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "user": {"name": "n", "user_id": "u", "badges": 5}})",
                "invalid type: integer `5`, expected struct Badges"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "user": {"user_id": "u", "name": "n", "badges": {}}})",
                "missing field `moderator`"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "tags": {}})", "invalid type: map, expected a sequence"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "tags": null})", "invalid type: null, expected a sequence"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "tags": ["a", 2]})",
                "invalid type: integer `2`, expected a string"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "counts": []})", "invalid type: sequence, expected a map"},
        Refused{R"({"v": 1, "type": "gift", "test": true, "counts": {"a": 1.5}})",
                "invalid type: floating point `1.5`, expected i64"},
        Refused{"[]", "invalid length 0, expected struct Event with 6 elements"},
        Refused{"[1, \"gift\"]", "invalid length 2, expected struct Event with 6 elements"},
        Refused{"[1, \"gift\", true, null, [], {}, 7]", "invalid length 7, expected fewer elements in array"},
        Refused{"[1, 2, true]", "invalid type: integer `2`, expected string or map"}));

TEST(RecordRead, ReadsAFullObject) {
  const auto event = read_text<Event>(
      R"({"v": 1, "type": "like", "test": false, "tags": ["a", "b"], "counts": {"z": -1, "a": 2},
          "user": {"user_id": "u1", "name": "Ana", "badges": {"moderator": true, "fan_club_level": 4}, "level": 9}})");
  ASSERT_TRUE(event.has_value()) << event.error().message;
  EXPECT_EQ(event->v, 1);
  EXPECT_EQ(event->type, EventType::Like);
  EXPECT_EQ(event->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(event->counts, (std::map<std::string, std::int64_t>{{"a", 2}, {"z", -1}}));
  ASSERT_TRUE(event->user.has_value());
  EXPECT_EQ(event->user->user_id, "u1");
  EXPECT_TRUE(event->user->badges.moderator);
  EXPECT_EQ(event->user->badges.fan_club_level, 4U);
  EXPECT_EQ(event->user->level, 9U);
}

TEST(RecordRead, OptionalIsNoneWhenAbsentOrNullAndDefaultKeepsInitializer) {
  for (const char* text : {R"({"moderator": false})", R"({"moderator": false, "note": null})"}) {
    const auto badges = read_text<Badges>(text);
    ASSERT_TRUE(badges.has_value()) << text;
    EXPECT_FALSE(badges->note.has_value());
    EXPECT_EQ(badges->fan_club_level, 0U);
  }
  // kDefault covers an absent key only: null is still a wrong type.
  const auto null_level = read_text<Badges>(R"({"moderator": false, "fan_club_level": null})");
  ASSERT_FALSE(null_level.has_value());
  EXPECT_EQ(null_level.error().message, "invalid type: null, expected u32");
}

TEST(RecordRead, DefaultIfNullTakesTheInitializerForNullToo) {
  for (const char* text : {"{}", R"({"limit": null})", "[null]"}) {
    const auto settings = read_text<Settings>(text);
    ASSERT_TRUE(settings.has_value()) << text << ": " << settings.error().message;
    EXPECT_EQ(settings->limit, 600U) << text;
    EXPECT_EQ(settings->mode, Mode::Once);
    EXPECT_TRUE(settings->extra.is_null());
  }
  EXPECT_EQ(read_text<Settings>(R"({"limit": 5})")->limit, 5U);
}

TEST(RecordRead, UnknownKeysAreSkippedWhateverTheyHold) {
  const auto badges = read_text<Badges>(
      R"({"extra": {"deep": [1, {"x": null}]}, "moderator": true, "Moderator": "no", "extra": 2.5})");
  ASSERT_TRUE(badges.has_value()) << badges.error().message;
  EXPECT_TRUE(badges->moderator);
}

TEST(RecordRead, RepeatedFieldInTextFailsAtTheSecondOccurrence) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"moderator": true, "moderator": true})", "duplicate field `moderator`"},
      // Refused before its value is read: the bad second value is not what is reported.
      {R"({"note": null, "moderator": true, "note": 5})", "duplicate field `note`"},
      // The first failure wins: here the first value is already wrong.
      {R"({"fan_club_level": -1, "fan_club_level": 1})", "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    const auto badges = read_text<Badges>(c.text);
    ASSERT_FALSE(badges.has_value()) << c.text;
    EXPECT_EQ(badges.error().message, c.message);
  }
  // A repeated unknown key is ignored, and a parsed Value keeps only the last occurrence.
  EXPECT_TRUE(read_text<Badges>(R"({"x": 1, "moderator": true, "x": 2})").has_value());
  EXPECT_TRUE(read_value<Badges>(Value::parse(R"({"moderator": 1, "moderator": true})")).has_value());
}

TEST(RecordRead, MembersAreVisitedInTheInputsOrder) {
  // Both members are wrong: the text reports the one written first, the Value the first key.
  const char* text = R"({"test": 1, "type": 2, "v": 1})";
  EXPECT_EQ(read_text<Event>(text).error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_value<Event>(Value::parse(text)).error().message, "invalid type: integer `1`, expected a boolean");
  const char* reversed = R"({"type": 2, "test": 1, "v": 1})";
  EXPECT_EQ(read_text<Event>(reversed).error().message, "invalid type: integer `2`, expected string or map");
  EXPECT_EQ(read_value<Event>(Value::parse(reversed)).error().message,
            "invalid type: integer `1`, expected a boolean");
}

TEST(RecordRead, ArrayFormFillsFieldsInDeclarationOrder) {
  const auto exact = read_text<Badges>(R"([true, 3, "hi"])");
  ASSERT_TRUE(exact.has_value()) << exact.error().message;
  EXPECT_TRUE(exact->moderator);
  EXPECT_EQ(exact->fan_club_level, 3U);
  EXPECT_EQ(exact->note, "hi");

  const auto trailing_left_off = read_text<Badges>("[true]");
  ASSERT_TRUE(trailing_left_off.has_value());
  EXPECT_EQ(trailing_left_off->fan_club_level, 0U);
  EXPECT_FALSE(trailing_left_off->note.has_value());

  const auto with_optional_records = read_text<Event>(R"([1, {"gift": null}, true])");
  ASSERT_TRUE(with_optional_records.has_value()) << with_optional_records.error().message;
  EXPECT_FALSE(with_optional_records->user.has_value());

  const auto nested = read_text<Event>(R"([2, "comment", false, ["u", "n", [false]]])");
  ASSERT_TRUE(nested.has_value()) << nested.error().message;
  EXPECT_EQ(nested->user->name, "n");
}

TEST(RecordRead, ArrayFormLengthErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct Badges with 3 elements"},
      {"[true, 1, null, 4]", "invalid length 4, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct Single with 1 element"},
      {"[1, 2]", "invalid length 2, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct Pair with 2 elements"},
      {R"(["a", "b", "c"])", "invalid length 3, expected 2 elements in sequence"},
  };
  EXPECT_EQ(read_text<Badges>(cases[0].text).error().message, cases[0].message);
  EXPECT_EQ(read_text<Badges>(cases[1].text).error().message, cases[1].message);
  EXPECT_EQ(read_text<Single>(cases[2].text).error().message, cases[2].message);
  EXPECT_EQ(read_text<Single>(cases[3].text).error().message, cases[3].message);
  EXPECT_EQ(read_text<Pair>(cases[4].text).error().message, cases[4].message);
  EXPECT_EQ(read_text<Pair>(cases[5].text).error().message, cases[5].message);
  EXPECT_EQ(read_text<Pair>(R"(["process"])")->value, "");
}

TEST(RecordRead, ValueFieldsTakeAnyJson) {
  const auto settings = read_text<Settings>(R"({"extra": {"b": [1, 2.5, null], "a": {"x": "y"}, "b": true}})");
  ASSERT_TRUE(settings.has_value()) << settings.error().message;
  EXPECT_EQ(settings->extra, Value::parse(R"({"a": {"x": "y"}, "b": true})"));
}

TEST(RecordRead, FieldWithItsOwnReader) {
  const auto number = read_text<json_test::Tagged>(R"({"tag": 12})");
  ASSERT_TRUE(number.has_value()) << number.error().message;
  EXPECT_EQ(number->tag, "12");
  EXPECT_EQ(read_text<json_test::Tagged>(R"(["x"])")->tag, "x");
  EXPECT_EQ(read_text<json_test::Tagged>(R"({"tag": false})").error().message,
            "invalid type: boolean `false`, expected a string");
}

TEST(RecordRead, DeepValueTreesStopAtTheDepthLimit) {
  Value tree = Value::object();
  Value* innermost = &tree;
  for (int i = 0; i < 1000; ++i) {
    (*innermost)["children"] = Value::array({Value::object()});
    innermost = &(*innermost)["children"][0];
  }
  const auto read = read_value<Tree>(tree);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "recursion limit exceeded");
  EXPECT_TRUE(read_text<Tree>(R"({"children": [{"children": []}, {}]})").has_value());
}

}  // namespace
}  // namespace record_reader_test
}  // namespace qv::json
