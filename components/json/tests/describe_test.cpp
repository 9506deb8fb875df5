// Tests for the texts naming what a read found.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "qv/json/error_text.hpp"

namespace qv::json {
namespace describe_test {
namespace {

TEST(Describe, NamesEveryKind) {
  struct Case {
    Value value;
    std::string text;
  };
  const Case cases[] = {
      {Value(nullptr), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(-1), "integer `-1`"},
      {Value(5), "integer `5`"},
      {Value(18446744073709551615ULL), "integer `18446744073709551615`"},
      {Value(2.0), "floating point `2.0`"},
      {Value("te\"x\\t"), R"(string "te\"x\\t")"},
      {Value::array({1}), "sequence"},
      {Value::object(), "map"},
      {Value::binary({1, 2}), "byte array"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(NodeView(c.value)), c.text) << c.value.dump();
}

TEST(Describe, FloatsUseShortestDigitsWithoutExponent) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {2.0, "2.0"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {1e20, "100000000000000000000.0"},
      {1e-7, "0.0000001"},
      {18446744073709551616.0, "18446744073709552000.0"},
      {-0.0, "-0.0"},
      {static_cast<double>(0.1F), "0.10000000149011612"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text);
  const std::string largest = float_text(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 311U);  // 309 digits and ".0"
  EXPECT_TRUE(largest.starts_with("17976931348623157"));
}

TEST(Describe, EscapesStringsLikeDebugOutput) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", R"(string "plain")"},
      {"a\nb\rc\td", R"(string "a\nb\rc\td")"},
      {std::string("nul\0", 4), R"(string "nul\0")"},
      {"\x07\x1b\x7f", R"(string "\u{7}\u{1b}\u{7f}")"},
      {"\xC2\x85 next line", R"(string "\u{85} next line")"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\x81 'q'", "string \"caf\xC3\xA9 \xF0\x9F\x8E\x81 'q'\""},
      {"bad \xff byte", "string \"bad \xEF\xBF\xBD byte\""},
  };
  for (const Case& c : cases) EXPECT_EQ(string_text(c.text), c.shown);
}

TEST(ErrorText, ListsVariantsByCount) {
  const std::string_view three[] = {"gift", "comment", "like"};
  EXPECT_EQ(unknown_variant("Gift", three).message,
            "unknown variant `Gift`, expected one of `gift`, `comment`, `like`");
  EXPECT_EQ(unknown_variant("x", std::span(three).first(2)).message,
            "unknown variant `x`, expected `gift` or `comment`");
  EXPECT_EQ(unknown_variant("x", std::span(three).first(1)).message, "unknown variant `x`, expected `gift`");
  EXPECT_EQ(unknown_variant("x", {}).message, "unknown variant `x`, there are no variants");
}

}  // namespace
}  // namespace describe_test
}  // namespace qv::json
