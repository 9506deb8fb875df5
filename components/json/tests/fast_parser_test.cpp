// Tests of the quick first pass: for the plain texts it takes it builds the tree the full parser
// builds, and it leaves every other text to the full parser.
#include "../src/fast_parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qv/json/node.hpp"

namespace qv::json {
namespace fast_parser_test {
namespace {

bool same(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.keys != b.keys || a.items.size() != b.items.size()) return false;
  switch (a.kind) {
    case Kind::Boolean: return a.boolean == b.boolean;
    case Kind::Integer: return a.integer == b.integer;
    case Kind::Unsigned: return a.unsigned_integer == b.unsigned_integer;
    case Kind::Float: return a.floating == b.floating && std::signbit(a.floating) == std::signbit(b.floating);
    case Kind::String: return a.text == b.text;
    default: break;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i])) return false;
  }
  return true;
}

TEST(ParsePlain, BuildsTheFullParsersTree) {
  // Each text holds the string "x"; written "\u0078" it takes the full parser's road instead.
  const std::vector<std::string> texts = {
      R"("x")",
      R"({"b":1,"x":2,"b":"x"})",
      R"( [ "x" , 0, 18446744073709551615, -1, -9223372036854775808, -0, -0.0, 2.0, 1e2, 2.5E-7, 0.1, 1e300 ] )",
      R"({"x":{"a":[true,false,null,{}],"c":[]},"d":-12.5e+3}  )",
      "\t\r\n{\"x\" :\n[\"x\"]}\n",
  };
  for (const std::string& text : texts) {
    const auto quick = detail::parse_plain(text);
    ASSERT_TRUE(quick.has_value()) << text;
    std::string escaped = text;
    escaped.replace(escaped.find("\"x\""), 3, R"("\u0078")");
    ASSERT_FALSE(detail::parse_plain(escaped).has_value()) << escaped;
    const auto full = parse_nodes(escaped);
    ASSERT_TRUE(full.has_value()) << escaped;
    EXPECT_TRUE(same(*quick, *full)) << text;
  }
}

TEST(ParsePlain, LeavesEveryOtherTextToTheFullParser) {
  for (const std::string& text :
       std::vector<std::string>{"",
                                " ",
                                R"("a\"b")",
                                "\"\xC3\xA9\"",
                                "\"tab\there\"",
                                "18446744073709551616",
                                "-9223372036854775809",
                                "1e400",
                                "01",
                                "1.",
                                ".5",
                                "-",
                                "+1",
                                "1e",
                                "tru",
                                "nul",
                                "[1,]",
                                "{\"a\":1,}",
                                "{\"a\"1}",
                                "{1:2}",
                                "[1 2]",
                                "{} {}",
                                "[1]x",
                                "{\"a\":",
                                std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']')}) {
    EXPECT_FALSE(detail::parse_plain(text).has_value()) << text;
  }
  EXPECT_TRUE(detail::parse_plain(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')).has_value());
}

}  // namespace
}  // namespace fast_parser_test
}  // namespace qv::json
