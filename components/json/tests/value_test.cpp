// Tests for the value helpers: parsing with the nesting cap, float32 shortest form, compact text,
// conversions.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "qv/json/node.hpp"
#include "qv/json/parse_value.hpp"
#include "qv/json/value.hpp"

namespace qv::json {
namespace value_test {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += R"({"a":)";
  text += "{}";
  return text + std::string(depth - 1, '}');
}

TEST(ParseValue, RefusesNestingPastTheCapWithoutBuildingIt) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parsed
  };
  const Case cases[] = {
      {"arrays at the cap", nested_arrays(kMaxDepth), ""},
      {"arrays one past", nested_arrays(kMaxDepth + 1), "recursion limit exceeded"},
      {"objects at the cap", nested_objects(kMaxDepth), ""},
      {"objects one past", nested_objects(kMaxDepth + 1), "recursion limit exceeded"},
      {"a hundred thousand arrays", nested_arrays(100000), "recursion limit exceeded"},
      {"a hundred thousand, never closed", std::string(100000, '['), "recursion limit exceeded"},
      {"syntax", "[1,", "invalid JSON text"},
      {"trailing text", "{} x", "invalid JSON text"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_value(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error().message;
      EXPECT_EQ(to_text(*parsed), c.text) << c.name;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.name;
      EXPECT_EQ(parsed.error().message, c.error) << c.name;
    }
  }
  EXPECT_EQ(parse_value(R"({"b":1,"a":[true,null],"b":2})").value(), Value::parse(R"({"a":[true,null],"b":2})"))
      << "a repeated key keeps its last value";
}

TEST(F32, PrintsTheFloatsShortestForm) {
  struct Case {
    float value;
    std::string text;
  };
  const Case cases[] = {
      {0.1F, "0.1"},
      {1.0F, "1.0"},
      {-2.5F, "-2.5"},
      {0.3F, "0.3"},
      {3.4028235e38F, "3.4028235e+38"},
      {1e-45F, "1e-45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(Value(f32(c.value))), c.text);
    // The double still converts back to the same float.
    EXPECT_EQ(static_cast<float>(f32(c.value)), c.value);
  }
  EXPECT_TRUE(std::isnan(f32(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(f32(std::numeric_limits<float>::infinity()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(to_text(Value(f32(std::numeric_limits<float>::infinity()))), "null");
}

TEST(ToText, IsCompactAndKeepsEachValuesOrder) {
  const Value sorted = {{"b", 1}, {"a", Value::array({true, nullptr})}, {"B", "x"}};
  EXPECT_EQ(to_text(sorted), R"({"B":"x","a":[true,null],"b":1})");
  OrderedValue ordered = OrderedValue::object();
  ordered["b"] = 1;
  ordered["a"] = "x";
  EXPECT_EQ(to_text(ordered), R"({"b":1,"a":"x"})");
  EXPECT_EQ(to_text(to_sorted(ordered)), R"({"a":"x","b":1})");
  EXPECT_EQ(to_ordered(sorted).dump(), sorted.dump());
}

TEST(ToText, KeysSortByBytesAndTextIsNotEscapedBeyondJson) {
  const Value value = {{"\xC3\xA9", 1}, {"z", 2}, {"Z", 3}, {"\n", 4}};
  EXPECT_EQ(to_text(value), "{\"\\n\":4,\"Z\":3,\"z\":2,\"\xC3\xA9\":1}");
}

TEST(ToText, ReplacesInvalidUtf8InsteadOfThrowing) {
  const Value value = {{"k", std::string("a\xff" "b")}};
  EXPECT_EQ(to_text(value), "{\"k\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_EQ(to_text(to_ordered(value)), "{\"k\":\"a\xEF\xBF\xBD" "b\"}");
}

}  // namespace
}  // namespace value_test
}  // namespace qv::json
