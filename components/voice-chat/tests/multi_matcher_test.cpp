// qv/voice_chat/multi_matcher_test.cpp - the multi-pattern matcher reports every occurrence.
#include "qv/voice_chat/multi_matcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace qv::voice_chat {
namespace multi_matcher_test {
namespace {

using Match = std::tuple<std::size_t, std::size_t, std::size_t>;

// Checks MultiMatcher against a plain search over the same patterns. Both helpers return (pattern
// index, start, end) tuples and sort them, so the order in which the matcher calls back does not
// matter; a test that cares about it records the calls itself.
std::vector<Match> all_matches(const MultiMatcher& m, std::string_view text) {
  std::vector<Match> out;
  m.for_each_match(text, [&](std::size_t p, std::size_t s, std::size_t e) { out.emplace_back(p, s, e); });
  std::sort(out.begin(), out.end());
  return out;
}

// Every occurrence found by plain search, for comparison.
std::vector<Match> brute_force(const std::vector<std::string>& patterns, std::string_view text) {
  std::vector<Match> out;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    // The search resumes one byte after the last start, not after its end, so overlapping
    // occurrences are found as well.
    for (std::size_t at = text.find(patterns[p]); at != std::string_view::npos; at = text.find(patterns[p], at + 1)) {
      out.emplace_back(p, at, at + patterns[p].size());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "ushers" holds "she" at 1 to 4, "he" at 2 to 4, "hers" at 2 to 6 and "e" at 3 to 4: matches that
// nest and share ends must all be reported.
TEST(MultiMatcherTest, ReportsOverlappingMatches) {
  const std::vector<std::string> patterns = {"he", "she", "his", "hers", " he", "e"};
  const auto m = MultiMatcher::build(patterns);
  ASSERT_TRUE(m);
  for (const std::string_view text : {"ushers", " he said she his hers", "", "hhhh", "eee"}) {
    EXPECT_EQ(all_matches(*m, text), brute_force(patterns, text)) << text;
  }
}

// Offsets count bytes: "ñ" takes two in UTF-8, so " niño" spans 3 to 9 in " un niño ".
TEST(MultiMatcherTest, MatchesUtf8BytesAndLongerFirst) {
  const std::vector<std::string> patterns = {" niño", " ni", "ño "};
  const auto m = MultiMatcher::build(patterns);
  ASSERT_TRUE(m);
  EXPECT_EQ(all_matches(*m, " un niño "), brute_force(patterns, " un niño "));
  std::vector<std::size_t> order;
  // The text ends while " niño" is only half read, so just its prefix, pattern 1, is reported.
  m->for_each_match(" ni", [&](std::size_t p, std::size_t, std::size_t) { order.push_back(p); });
  EXPECT_EQ(order, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(m->contains_any("xx niño"));
  EXPECT_FALSE(m->contains_any("nino"));
}

// Building fails for an empty list, and a single empty pattern spoils an otherwise usable one.
TEST(MultiMatcherTest, RefusesEmptyInput) {
  EXPECT_FALSE(MultiMatcher::build(std::vector<std::string>{}));
  EXPECT_FALSE(MultiMatcher::build(std::vector<std::string>{"a", ""}));
}

// Equal patterns keep their own indexes, so a caller that ties data to the index gets a call for
// both.
TEST(MultiMatcherTest, DuplicatePatternsBothReport) {
  const std::vector<std::string> patterns = {"ab", "ab"};
  const auto m = MultiMatcher::build(patterns);
  ASSERT_TRUE(m);
  EXPECT_EQ(all_matches(*m, "xab"), (std::vector<Match>{{0, 1, 3}, {1, 1, 3}}));
}

}  // namespace
}  // namespace multi_matcher_test
}  // namespace qv::voice_chat
