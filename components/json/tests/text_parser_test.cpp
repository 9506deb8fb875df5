// Tests for parse_nodes: the Node tree a JSON text gives, and the syntax errors it reports.
#include <string>

#include <gtest/gtest.h>

#include "qv/json/node.hpp"
#include "qv/json/node_view.hpp"

namespace qv::json {
namespace text_parser_test {
namespace {

struct SyntaxCase {
  std::string text;
  std::string message;
};

class SyntaxError : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxError, ReportsOneLineWithPosition) {
  const auto parsed = parse_nodes(GetParam().text);
  ASSERT_FALSE(parsed.has_value()) << GetParam().text;
  EXPECT_EQ(parsed.error().message, GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SyntaxError,
    ::testing::Values(SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
                      SyntaxCase{"  \n\t ", "EOF while parsing a value at line 2 column 2"},
                      SyntaxCase{"{} x", "trailing characters at line 1 column 4"},
                      SyntaxCase{"{\"a\":1}\n\n}", "trailing characters at line 3 column 1"},
                      SyntaxCase{"1 2", "trailing characters at line 1 column 3"},
                      SyntaxCase{"x", "expected value at line 1 column 1"},
                      SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
                      SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
                      SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
                      SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
                      SyntaxCase{"[1,", "EOF while parsing a list at line 1 column 3"},
                      SyntaxCase{"{\"a\":", "EOF while parsing an object at line 1 column 5"},
                      SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
                      SyntaxCase{"trux", "expected ident at line 1 column 4"},
                      SyntaxCase{"[01]", "expected `,` or `]` at line 1 column 3"},
                      SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
                      SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
                      SyntaxCase{"1e400", "number out of range at line 1 column 5"},
                      SyntaxCase{"\"a\x01\"",
                                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
                      SyntaxCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
                      SyntaxCase{"\"\\q\"", "invalid escape at line 1 column 3"},
                      SyntaxCase{"// c\n1", "expected value at line 1 column 1"},
                      SyntaxCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"}));

TEST(ParseNodes, KeepsRepeatedKeysInDocumentOrder) {
  const auto parsed = parse_nodes(R"({"b":1,"a":2,"b":"x"})");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->kind, Kind::Object);
  EXPECT_EQ(parsed->keys, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(parsed->items[2].text, "x");
  // As a Value the last occurrence wins and the keys are sorted.
  EXPECT_EQ(NodeView(*parsed).to_value(), Value::parse(R"({"a":2,"b":"x"})"));
  EXPECT_EQ(NodeView(*parsed).to_ordered_value().dump(), R"({"b":"x","a":2})");
}

TEST(ParseNodes, SortsNumbersIntoKinds) {
  struct Case {
    std::string text;
    Kind kind;
  };
  for (const Case& c : {Case{"0", Kind::Unsigned}, Case{"18446744073709551615", Kind::Unsigned},
                        Case{"18446744073709551616", Kind::Float}, Case{"-1", Kind::Integer},
                        Case{"-9223372036854775808", Kind::Integer}, Case{"-9223372036854775809", Kind::Float},
                        Case{"-0", Kind::Float}, Case{"2.0", Kind::Float}, Case{"1e2", Kind::Float}}) {
    const auto parsed = parse_nodes(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->kind, c.kind) << c.text;
  }
  const auto negative_zero = parse_nodes("-0");
  EXPECT_TRUE(std::signbit(negative_zero->floating));
}

TEST(ParseNodes, CapsNestingDepth) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_nodes(nested(kMaxDepth)).has_value());
  const auto too_deep = parse_nodes(nested(kMaxDepth + 1));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
  // Far deeper input fails the same way without exhausting the stack.
  EXPECT_FALSE(parse_nodes(std::string(1'000'000, '[')).has_value());
}

TEST(ParseNodes, AcceptsSurroundingWhiteSpace) {
  const auto parsed = parse_nodes(" \r\n\t{\"a\": [true, null, \"\\u00e9\"]} \n");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->items[0].items[2].text, "\xC3\xA9");
}

}  // namespace
}  // namespace text_parser_test
}  // namespace qv::json
