// Tests for reading enumerations: the text form, the one-member object form and their errors.
#include <string>

#include <gtest/gtest.h>

#include "sample_records.hpp"

namespace qv::json {
namespace enum_reader_test {
namespace {

using json_test::EventType;
using json_test::Match;
using json_test::Mode;
using json_test::Solo;

template <class E>
std::string refusal(const char* text) {
  const auto read = read_text<E>(text);
  if (read.has_value()) return "(read)";
  // The Value path must agree.
  const auto from_value = read_value<E>(Value::parse(text));
  EXPECT_FALSE(from_value.has_value()) << text;
  if (from_value.has_value()) return "(Value read)";
  EXPECT_EQ(from_value.error().message, read.error().message) << text;
  return read.error().message;
}

TEST(EnumRead, TakesTheTextOrAOneMemberObjectWithNull) {
  EXPECT_EQ(read_text<EventType>(R"("comment")"), EventType::Comment);
  EXPECT_EQ(read_text<EventType>(R"({"like": null})"), EventType::Like);
  EXPECT_EQ(read_value<EventType>(Value("gift")), EventType::Gift);
}

TEST(EnumRead, Refusals) {
  struct Case {
    const char* text;
    std::string message;
  };
  const Case cases[] = {
      {R"("Gift")", "unknown variant `Gift`, expected one of `gift`, `comment`, `like`"},
      {R"({"Gift": null})", "unknown variant `Gift`, expected one of `gift`, `comment`, `like`"},
      {R"("")", "unknown variant ``, expected one of `gift`, `comment`, `like`"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["gift"])", "invalid type: sequence, expected string or map"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"gift": null, "like": null})", "invalid value: map, expected map with a single key"},
      {R"({"gift": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"gift": {}})", "invalid type: map, expected unit"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal<EventType>(c.text), c.message) << c.text;
  EXPECT_EQ(refusal<Mode>(R"("never")"), "unknown variant `never`, expected `once` or `always`");
  EXPECT_EQ(refusal<Solo>(R"("x")"), "unknown variant `x`, expected `only`");
}

TEST(EnumRead, IndexAndEmptyPayloadWhenTheShapeAcceptsThem) {
  EXPECT_EQ(read_text<Match>("2"), Match::StartsWith);
  EXPECT_EQ(read_text<Match>(R"({"contains": {}})"), Match::Contains);
  EXPECT_EQ(read_text<Match>(R"({"contains": null})"), Match::Contains);
  EXPECT_EQ(refusal<Match>("3"), "invalid value: integer `3`, expected variant index 0 <= i < 3");
  EXPECT_EQ(refusal<Match>("-1"), "invalid value: integer `-1`, expected variant index 0 <= i < 3");
  EXPECT_EQ(refusal<Match>("1.0"), "invalid type: floating point `1.0`, expected string or map");
  EXPECT_EQ(refusal<Match>(R"({"exact": {"a": 1}})"), "invalid type: map, expected unit");
}

}  // namespace
}  // namespace enum_reader_test
}  // namespace qv::json
