// tests/normalize_test.cpp - the text rules: control replacement, UTF-16 unit cuts, names with fallbacks, URLs,
// ids, and the cloud's own avatar and gift images.
#include "qv/ingest_core/normalize.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::ingest_core {
namespace normalize_test {
namespace {

// Pins the text rules one function at a time, then the stored_* functions that combine them for
// nicknames, gift names, comments and image URLs. Limits are tested at the last accepted length
// and just beyond it, so the numbers in the expected strings are the limits themselves. This base
// address stands for the cloud's own host, against which the image tests decide whether a URL is
// worth storing.
constexpr std::string_view kCloud = "https://api.quorvane.test";

TEST(Normalize, ReplaceControls) {
  EXPECT_EQ(replace_controls("a\tb\nc\rd"), "a b c d");
  // The length is given because the text starts with a NUL byte, which would otherwise end the
  // literal.
  EXPECT_EQ(replace_controls(std::string("\x00\x1f\x7f", 3)), "   ");
  EXPECT_EQ(replace_controls("  two  spaces "), "  two  spaces ") << "nothing is trimmed or collapsed";
  // C2 85 is the UTF-8 form of U+0085; replacing its bytes one by one would break the character.
  EXPECT_EQ(replace_controls("ñ\xC2\x85x"), "ñ\xC2\x85x") << "controls above U+007F are kept";
}

TEST(Normalize, TruncateUnitsCountsUtf16AndNeverCutsACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string kept;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two units
  // A character beyond U+FFFF counts as two units and is kept whole or dropped. \"a\" plus the
  // emoji needs 1 + 2 = 3 units, so a limit of 2 keeps just \"a\". The Japanese characters take
  // three bytes each but one unit, so a limit of 2 keeps both of the first two.
  const Case cases[] = {
      {"abc", 3, "abc"},    {"abcd", 3, "abc"},    {"", 5, ""},
      {emoji, 1, ""},       {emoji, 2, emoji},     {"a" + emoji, 2, "a"},
      {"ñandú", 4, "ñand"}, {"日本語", 2, "日本"}, {emoji + "x", 3, emoji + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
    EXPECT_EQ(truncate_units(c.text, c.limit), c.kept);
  }
}

// Controls are replaced before the test for emptiness, so a name made of controls becomes spaces
// and counts as a name. Both the name and the fallback are cut to 64 units.
TEST(Normalize, CleanNameFallsBackOnlyWhenNothingIsLeft) {
  EXPECT_EQ(clean_name("", "7360000000000000001"), "7360000000000000001");
  EXPECT_EQ(clean_name("\t\t", "fallback"), "  ") << "two tabs are two spaces, not empty";
  EXPECT_EQ(clean_name("rosa\n.fan", "x"), "rosa .fan");
  EXPECT_EQ(clean_name(std::string(70, 'n'), "x"), std::string(64, 'n'));
  EXPECT_EQ(clean_name("", std::string(70, '9')), std::string(64, '9'));
  EXPECT_EQ(clean_name("", "a\tb"), "a\tb") << "the fallback keeps its controls";
}

TEST(Normalize, CheckedSecureUrl) {
  // 8 characters of scheme plus 2040 make 2048, the longest URL accepted.
  const std::string at_limit = "https://" + std::string(2040, 'a');
  struct Case {
    std::string url;
    bool kept;
  };
  // The scheme must be lower-case https with something after it, and the rest must be printable
  // ASCII without spaces. A URL that fails is refused and not repaired.
  const Case cases[] = {
      {"https://cdn.example/a.webp?x=1", true},
      {"https://", false},
      {"https://a", true},
      {"HTTPS://cdn.example/a.png", false},
      {"http://cdn.example/a.png", false},
      {"https://cdn.example/a b.png", false},
      {"https://cdn.example/\x7f", false},
      {"https://cdn.example/ñ", false},
      {at_limit, true},
      {at_limit + "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 60));
    const std::optional<std::string> checked = checked_secure_url(c.url);
    EXPECT_EQ(checked.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(*checked, c.url);
    }
  }
}

// The rule looks at digits and length, 1 to 20 ASCII digits, and not at the value: twenty nines
// are accepted although they exceed what 64 bits can hold.
TEST(Normalize, NumericIds) {
  EXPECT_TRUE(is_numeric_id("0"));
  EXPECT_TRUE(is_numeric_id(std::string(20, '9')));
  EXPECT_FALSE(is_numeric_id(std::string(21, '9')));
  EXPECT_FALSE(is_numeric_id(""));
  EXPECT_FALSE(is_numeric_id("12a"));
  EXPECT_FALSE(is_numeric_id("-1"));
  EXPECT_FALSE(is_numeric_id("１２"));  // full-width digits
}

// The totals show the limits: 3 + 1 + 124 = 128 units for a nickname, 100 for a gift name and 3 +
// 497 = 500 for a comment. An empty nickname stays empty, while an empty gift name falls back to
// the gift id. Comments keep their tabs, unlike the two kinds of name.
TEST(Normalize, StoredTexts) {
  EXPECT_EQ(stored_nickname("Ana\t" + std::string(200, 'x')), "Ana " + std::string(124, 'x'));
  EXPECT_EQ(stored_nickname("\n"), " ");
  EXPECT_EQ(stored_nickname(""), "");
  EXPECT_EQ(stored_gift_name("", "5655"), "5655");
  EXPECT_EQ(stored_gift_name("Rose\x7f", "5655"), "Rose ");
  EXPECT_EQ(stored_gift_name(std::string(120, 'g'), "5655"), std::string(100, 'g'));
  EXPECT_EQ(stored_comment("a\tb" + std::string(600, 'c')), "a\tb" + std::string(497, 'c'));
}

// An avatar is left out when it is the cloud's default image, but another avatar on the same host
// is kept. A gift image is left out when its path carries the id of that same gift; the image of
// gift 5655 is kept when it is stored for gift 6064. Text that is not an acceptable URL gives
// nullopt as well.
TEST(Normalize, CloudImagesAreLeftOut) {
  EXPECT_EQ(stored_avatar_url("https://api.quorvane.test/v1/media/avatars/default.png", kCloud), std::nullopt);
  EXPECT_EQ(stored_avatar_url("https://cdn.example/a.webp", kCloud), "https://cdn.example/a.webp");
  EXPECT_EQ(stored_avatar_url("https://api.quorvane.test/v1/media/avatars/other.png", kCloud),
            "https://api.quorvane.test/v1/media/avatars/other.png");
  EXPECT_EQ(stored_avatar_url("not a url", kCloud), std::nullopt);
  EXPECT_EQ(stored_gift_image_url("https://api.quorvane.test/v1/media/gifts/5655.png", kCloud, "5655"), std::nullopt);
  EXPECT_EQ(stored_gift_image_url("https://api.quorvane.test/v1/media/gifts/5655.png", kCloud, "6064"),
            "https://api.quorvane.test/v1/media/gifts/5655.png");
  EXPECT_EQ(stored_gift_image_url("", kCloud, "5655"), std::nullopt);
}

}  // namespace
}  // namespace normalize_test
}  // namespace qv::ingest_core
