// Tests of placeholder filling.
#include "qv/i18n/interpolate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::i18n {
namespace interpolate_test {
namespace {

// Each table row gives a text, its variables and the expected result of interpolate; a final test
// checks that multi-byte text is left intact.
struct Case {
  const char* text;
  std::vector<Var> vars;
  const char* expected;
};

TEST(Interpolate, FillsKnownPlaceholdersAndKeepsTheRest) {
  // Filled values are not scanned again: `a` set to "{{b}}" stays "{{b}}" although `b` is given.
  // When a name is given twice the first value wins, and an empty placeholder matches an empty
  // name.
  const std::vector<Case> cases = {
      {"Versión {{version}}", {}, "Versión {{version}}"},
      {"Versión {{version}}", {{"version", "1.2.3"}}, "Versión 1.2.3"},
      {"Versión {{  version\t}}", {{"version", "1.2.3"}}, "Versión 1.2.3"},
      {"{{a}}{{b}}", {{"a", "x"}, {"b", "y"}}, "xy"},
      {"{{a}} and {{missing}}", {{"a", "x"}}, "x and {{missing}}"},
      {"open {{a", {{"a", "x"}}, "open {{a"},
      {"}} then {{a}}", {{"a", "x"}}, "}} then x"},
      {"{{a}} {{a}}", {{"a", "x"}, {"a", "second"}}, "x x"},
      {"{{a}}", {{"a", "{{b}}"}, {"b", "no"}}, "{{b}}"},
      {"{{}}", {{"", "empty"}}, "empty"},
      {"", {{"a", "x"}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interpolate(c.text, c.vars), c.expected) << c.text;
  }
}

TEST(Interpolate, KeepsMultiByteTextAroundPlaceholders) {
  EXPECT_EQ(interpolate("{{seconds}} 秒後に再試行", {{"seconds", "30"}}), "30 秒後に再試行");
}

}  // namespace
}  // namespace interpolate_test
}  // namespace qv::i18n
