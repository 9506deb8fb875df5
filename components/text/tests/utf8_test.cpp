// Tests of UTF-8 units: lossy decoding, checking, counting, cutting and iteration.
#include "qv/text/utf8.hpp"

#include <gtest/gtest.h>

#include <ranges>
#include <vector>

namespace qv::text {
namespace utf8_test {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string replacements(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kFffd;
  return out;
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", "hola", "hola"},
      {"valid 2, 3 and 4 bytes", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"emoji cut after 3 bytes", "\xF0\x9F\x98", replacements(1)},
      {"emoji cut, then text", "a\xF0\x9F\x98z", std::string("a").append(replacements(1)).append("z")},
      {"3-byte lead cut after 2", "\xE2\x82", replacements(1)},
      {"2-byte lead at the end", "ab\xC3", std::string("ab").append(replacements(1))},
      {"lead followed by ascii", "\xC3(", replacements(1) + "("},
      {"overlong slash C0 AF", "\xC0\xAF", replacements(2)},
      {"overlong E0 80 AF", "\xE0\x80\xAF", replacements(3)},
      {"overlong F0 80 80 AF", "\xF0\x80\x80\xAF", replacements(4)},
      {"surrogate ED A0 80", "\xED\xA0\x80", replacements(3)},
      {"last surrogate ED BF BF", "\xED\xBF\xBF", replacements(3)},
      {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", replacements(4)},
      {"F5 lead", "\xF5\x80\x80\x80", replacements(4)},
      {"FF byte", "a\xFF" "b", std::string("a").append(replacements(1)).append("b")},
      {"lone continuation", "\x80", replacements(1)},
      {"two continuations", "a\x80\xBF" "b", std::string("a").append(replacements(2)).append("b")},
      {"4-byte lead then 2-byte char", "\xF0\x9F\xC3\xB1", replacements(1) + "\xC3\xB1"},
      {"U+10FFFF is valid", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"U+FFFD itself is kept", "\xEF\xBF\xBD", replacements(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf8_lossy(c.input), c.expected) << c.name;
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.name;
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.input))) << c.name;
    EXPECT_EQ(scalar_count(c.input), scalar_count(c.expected)) << c.name;
  }
}

TEST(Utf8, DecodesScalarValues) {
  const std::string_view text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\xC0";
  std::vector<char32_t> scalars;
  std::vector<std::size_t> offsets;
  for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it) {
    scalars.push_back(*it);
    offsets.push_back(it.offset());
  }
  EXPECT_EQ(scalars, (std::vector<char32_t>{U'a', U'\u00F1', U'\u20AC', U'\U0001F600', kReplacementCharacter}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 6, 10}));
  static_assert(std::ranges::forward_range<CodePoints>);
}

TEST(Utf8, AppendWritesScalarsAndReplacesNonScalars) {
  std::string out;
  for (const char32_t c : {U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    append_utf8(out, c);
  }
  EXPECT_EQ(out, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
  std::string bad;
  append_utf8(bad, char32_t{0xD800});
  append_utf8(bad, char32_t{0x110000});
  EXPECT_EQ(bad, replacements(2));
}

TEST(Utf8, CountsScalarsNotBytes) {
  EXPECT_EQ(scalar_count(""), 0u);
  EXPECT_EQ(scalar_count("a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
  // An emoji, the cut emoji (one unit), "a", the stray continuation (one unit).
  EXPECT_EQ(scalar_count("\xF0\x9F\x98\x80" "\xF0\x9F\x98" "a\x80"), 4u);
}

TEST(Utf8, TruncatesOnScalarBoundaries) {
  const std::string_view text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a ñ € 😀 z: bytes 1 2 3 4 1
  struct Case {
    std::size_t limit;
    std::string_view by_scalars;
    std::string_view by_bytes;
  };
  const Case cases[] = {
      {0, "", ""},
      {1, "a", "a"},
      {2, "a\xC3\xB1", "a"},
      {3, "a\xC3\xB1\xE2\x82\xAC", "a\xC3\xB1"},
      {5, text, "a\xC3\xB1"},
      {6, text, "a\xC3\xB1\xE2\x82\xAC"},
      {9, text, "a\xC3\xB1\xE2\x82\xAC"},
      {10, text, "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {11, text, text},
      {100, text, text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_scalars(text, c.limit), c.by_scalars) << c.limit;
    EXPECT_EQ(truncate_bytes(text, c.limit), c.by_bytes) << c.limit;
    EXPECT_TRUE(is_valid_utf8(truncate_bytes(text, c.limit))) << c.limit;
  }
}

TEST(Utf8, TruncationKeepsIllFormedUnitsWhole) {
  // "\xF0\x9F\x98" is one unit: it is kept or dropped as a whole.
  const std::string_view text = "a\xF0\x9F\x98" "b";
  EXPECT_EQ(truncate_scalars(text, 2), "a\xF0\x9F\x98");
  EXPECT_EQ(truncate_bytes(text, 3), "a");
  EXPECT_EQ(truncate_bytes(text, 4), "a\xF0\x9F\x98");
}

}  // namespace
}  // namespace utf8_test
}  // namespace qv::text
