// Tests of the small kit checks: targets, ids, slugs, versions and the path rules.
#include "qv/kits_core/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::kits_core {
namespace checks_test {
namespace {

// Pins the accepted and refused inputs of the kit checks, mostly as tables of strings around each
// limit. The tests share no state and touch no files. The path tests also fix which reason wins
// when a path breaks several rules, so reordering the checks can fail them even if the same paths
// are refused.
TEST(KitChecks, Targets) {
  EXPECT_EQ(parse_target("gtav"), KitTarget::Gtav);
  EXPECT_EQ(parse_target("fivem"), KitTarget::Fivem);
  EXPECT_EQ(parse_target("web"), KitTarget::Web);
  for (std::string_view text : {"Web", "GTAV", "gta", "", " web"}) EXPECT_FALSE(parse_target(text)) << text;
  EXPECT_EQ(target_text(KitTarget::Fivem), "fivem");
}

TEST(KitChecks, GameIdsSlugsAndDigests) {
  EXPECT_TRUE(is_game_id("0190f7a2-1c2b-7d3e-8f40-123456789abc"));
  // In order: upper case, no hyphens, one digit short, one digit over, braces, and an underscore
  // in place of the last hyphen.
  for (std::string_view text : {"0190F7A2-1C2B-7D3E-8F40-123456789ABC", "0190f7a21c2b7d3e8f40123456789abc",
                                "0190f7a2-1c2b-7d3e-8f40-123456789ab", "0190f7a2-1c2b-7d3e-8f40-123456789abcd",
                                "{0190f7a2-1c2b-7d3e-8f40-123456789abc}", "0190f7a2-1c2b-7d3e-8f40_123456789abc"}) {
    EXPECT_FALSE(is_game_id(text)) << text;
  }
  // Together with the refused list this fixes the length at 3 to 64, with "ab" and 65 letters just
  // outside.
  for (const std::string& slug : {std::string("abc"), std::string("my-game"), std::string("a1-b2-c3"), std::string(64, 'a')}) {
    EXPECT_TRUE(is_slug(slug)) << slug;
  }
  // A hyphen may stand only singly between other characters, and "é" shows that letters beyond
  // ASCII are refused.
  for (const std::string& slug : {std::string("ab"), std::string("-abc"), std::string("abc-"), std::string("a--b"),
                                  std::string("My-game"), std::string("my_game"), std::string("jué"), std::string(65, 'a')}) {
    EXPECT_FALSE(is_slug(slug)) << slug;
  }
  // Digests are 64 lower-case hex digits and commits 40; upper case is refused, not folded.
  EXPECT_TRUE(is_sha256_hex(std::string(64, 'f')));
  EXPECT_FALSE(is_sha256_hex(std::string(64, 'F')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'f')));
  EXPECT_TRUE(is_git_commit(std::string(40, '0')));
  EXPECT_FALSE(is_git_commit(std::string(40, 'A')));
}

TEST(KitChecks, Versions) {
  using V = std::array<std::uint64_t, 3>;
  EXPECT_EQ(parse_kit_version("1.0.12"), (V{1, 0, 12}));
  EXPECT_EQ(parse_kit_version("0.0.0"), (V{0, 0, 0}));
  // The largest 64-bit value still parses; one more, 18446744073709551616 in the next list, must
  // be refused and not wrap to 0.
  EXPECT_EQ(parse_kit_version("18446744073709551615.0.1"), (V{18446744073709551615ULL, 0, 1}));
  // The last entry would be the number 1 if its zeros were skipped, but as in "1.02.0" a leading
  // zero is refused.
  for (std::string_view text : {"1.02.0", "1.0", "1.0.0.1", "v1.0.0", "1..0", "1.0.", "", "18446744073709551616.0.0",
                                "1.0.-1", "1.0.+1", "1.0.0000000000000000000000000000001"}) {
    EXPECT_FALSE(parse_kit_version(text)) << text;
  }
}

TEST(KitPathRules, EachRuleInItsOrder) {
  struct Case {
    std::string path;
    std::optional<PathReason> reason;
  };
  // Eight segments, counting the file name, are the deepest allowed; putting "a/" in front makes
  // nine.
  const std::string deep8 = "a/b/c/d/e/f/g/h.txt";
  // The pairs sit on the limits: 200 characters pass and 201 do not. Reserved names ignore case
  // and are matched up to the first dot, so "aux.tar.gz" is refused while "console.txt" and
  // "com10" pass. A colon after a leading drive letter, as in "C:/x", counts as Absolute, but
  // "a:b" is only a BadChar.
  const Case cases[] = {
      {"scripts/main.lua", std::nullopt},
      {"a-b_c.d/E.F", std::nullopt},
      {"/etc/passwd", PathReason::Absolute},
      {"\\server\\x", PathReason::Absolute},
      {"C:/x", PathReason::Absolute},
      {"c:\\x", PathReason::Absolute},
      {std::string(201, 'a'), PathReason::TooLong},
      {std::string(200, 'a'), std::nullopt},
      {"", PathReason::Empty},
      {"a//b", PathReason::Empty},
      {"a/", PathReason::Empty},
      {"a/../b", PathReason::DotSegment},
      {"./a", PathReason::DotSegment},
      {"a b", PathReason::BadChar},
      {"a\\b", PathReason::BadChar},
      {"ñ.txt", PathReason::BadChar},
      {"a:b", PathReason::BadChar},
      {"mods/con.txt", PathReason::ReservedName},
      {"mods/Lpt9", PathReason::ReservedName},
      {"nul", PathReason::ReservedName},
      {"aux.tar.gz", PathReason::ReservedName},
      {"mods/com0.txt", std::nullopt},
      {"mods/console.txt", std::nullopt},
      {"com10", std::nullopt},
      {deep8, std::nullopt},
      {"a/" + deep8, PathReason::TooDeep},
      // Earlier rules win: a long absolute path is Absolute, a deep path with ".." DotSegment.
      {"/" + std::string(300, 'a'), PathReason::Absolute},
      {"a/b/c/d/e/f/g/h/../i", PathReason::DotSegment},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the printed path tells which row it
  // was.
  for (const Case& c : cases) EXPECT_EQ(check_kit_path(c.path), c.reason) << c.path;
}

TEST(KitPathRules, DuplicatesIgnoreAsciiCase) {
  const std::vector<std::string> paths = {"Scripts/A.lua", "b.txt", "scripts/a.lua"};
  const auto checked = check_kit_paths(paths);
  ASSERT_FALSE(checked);
  // The error names the later of the two paths, in its own spelling, not the first one or a folded
  // form.
  EXPECT_EQ(checked.error(), KitError::invalid_path("scripts/a.lua", PathReason::Duplicate));
  EXPECT_EQ(checked.error().message(), "ruta inválida scripts/a.lua: Duplicate");
  // A valid first path must not end the check; the error carries the path that broke the rule.
  const std::vector<std::string> bad_later = {"ok.txt", "x/../y"};
  EXPECT_EQ(check_kit_paths(bad_later).error(), KitError::invalid_path("x/../y", PathReason::DotSegment));
}

}  // namespace
}  // namespace checks_test
}  // namespace qv::kits_core
