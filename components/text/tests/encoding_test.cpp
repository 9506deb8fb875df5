// Tests of Base64, base64url, hex and URL percent-encoding.
#include "qv/text/encoding.hpp"

#include <gtest/gtest.h>

namespace qv::text {
namespace encoding_test {
namespace {

// Checks the encoders and decoders against fixed tables of input and expected text. Valid rows are
// run in both directions where a decoder exists, and the refusal tables also check the error code,
// so a failure for another reason does not pass. This helper copies a text's bytes into a vector,
// the type the decoded results are compared with.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  const ByteView view = as_bytes(text);
  return {view.begin(), view.end()};
}

TEST(Base64, StandardVectorsBothWays) {
  // One input with both its spellings. The rows of FB and FF bytes reach the last two symbols,
  // where the alphabets differ: FB FF splits into the six-bit values 62, 63 and 60, giving "+/8="
  // or "-_8".
  struct Case {
    std::string_view plain;
    std::string_view standard;
    std::string_view url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8=", "-_8"},
      {"\xFB\xEF\xBE", "++++", "----"},
      {"\xFF\xFF\xFF", "////", "____"},
      {std::string_view("\x00\x00", 2), "AAA=", "AAA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(as_bytes(c.plain)), c.standard) << c.standard;
    EXPECT_EQ(base64url_encode_unpadded(as_bytes(c.plain)), c.url) << c.url;
    // Comparing the result with a plain vector holds only if decoding succeeded and the bytes
    // match.
    EXPECT_EQ(base64_decode(c.standard), bytes_of(c.plain)) << c.standard;
    EXPECT_EQ(base64url_decode_unpadded(c.url), bytes_of(c.plain)) << c.url;
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // 37 leaves remainder 1 when divided by 3, so the lengths 0, 37, 74 and on to 222 cycle through
  // all three group endings: full, one byte left and two bytes left.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    const ByteView part(all.data(), length);
    EXPECT_EQ(base64_decode(base64_encode(part)), std::vector<std::uint8_t>(part.begin(), part.end()));
    EXPECT_EQ(base64url_decode_unpadded(base64url_encode_unpadded(part)),
              std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

// Each byte string must have a single accepted spelling. "Zh==" shows why: 'g' is 100000 and 'h'
// is 100001, and with one byte the last four bits are unused, so a lax reader would take both as
// "f".
TEST(Base64, StandardReaderIsStrict) {
  const std::string_view cases[] = {
      "Zg",         // padding missing
      "Zg=",        // padding short
      "Zg===",      // padding long
      "Z===",       // three pad characters
      "====",
      "=Zg=",       // padding first
      "Z=g=",       // padding inside the group
      "Zg==Zg==",   // padding before the end
      "Zm9vY",      // length not a multiple of 4
      "Zh==",       // unused bits set: "f" is only "Zg=="
      "Zm9=",       // unused bits set: "fo" is only "Zm8="
      "Zm9v\n",     // white space
      "Zm 9v",
      " Zm9v",
      "Zm9v\r\nYmFy",
      "Zm-v",       // url alphabet
      "Zm_v",
      "Zm9v!A==",
      "Zm9v\xC3\xA9=",
  };
  for (const std::string_view text : cases) {
    const auto decoded = base64_decode(text);
    // ASSERT and not EXPECT: on a wrongly accepted text the test must end here, because the next
    // line reads an error that would not exist.
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error().code, Code::InvalidBase64) << text;
  }
}

// Without padding the length alone tells how many bytes the last group holds. One symbol left
// over, as in "Z" or "Zm9vY", carries just six bits and cannot form a byte.
TEST(Base64, UnpaddedUrlReaderIsStrict) {
  const std::string_view cases[] = {
      "Zg==",   // padding
      "Zm8=",
      "Z",      // a lone symbol holds no byte
      "Zm9vY",
      "Zh",     // unused bits set
      "Zm9",
      "+/8",    // standard alphabet
      "Zm9v\n",
      "Zm 9v",
  };
  for (const std::string_view text : cases) {
    const auto decoded = base64url_decode_unpadded(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error().code, Code::InvalidBase64) << text;
  }
}

TEST(Hex, EncodesLowerAndReadsEitherCase) {
  // The explicit length is needed because the text starts with a NUL byte, where a plain literal
  // would end.
  EXPECT_EQ(hex_encode(as_bytes(std::string_view("\x00\x0A\xFF\x7F", 4))), "000aff7f");
  EXPECT_EQ(hex_encode(as_bytes("")), "");
  EXPECT_EQ(hex_decode("000aFF7f"), (std::vector<std::uint8_t>{0x00, 0x0A, 0xFF, 0x7F}));
  EXPECT_EQ(hex_decode(""), std::vector<std::uint8_t>{});
  // Covers odd length, a letter past 'f', a "0x" prefix and spaces. The last text has an even
  // number of bytes, so it must fail on its characters and not on its length.
  for (const std::string_view bad : {"abc", "0g", "0x12", " 12", "12 ", "\xC3\xA9"}) {
    const auto decoded = hex_decode(bad);
    ASSERT_FALSE(decoded.has_value()) << bad;
    EXPECT_EQ(decoded.error().code, Code::InvalidHex) << bad;
  }
}

// Multi-byte characters are escaped byte by byte, which is why 'ñ' gives two escapes and the emoji
// gives four.
TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a+b/c=d", "a%2Bb%2Fc%3Dd"},
      {"%&?#[]@!$'()*,;:", "%25%26%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
      {"\xC3\xB1", "%C3%B1"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {std::string_view("\x00\x7F", 2), "%00%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.input), c.expected) << c.input;
}

// The rows that differ from percent_encode are '*', which is kept here, '~', which is escaped, and
// the space, which becomes '+'. A real '+' must become "%2B" so that it cannot be read as a space.
TEST(FormEncoding, FollowsTheUrlStandardSerializer) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"~", "%7E"},
      {"a+b/c=d", "a%2Bb%2Fc%3Dd"},
      {"{urn:uuid:1}", "%7Burn%3Auuid%3A1%7D"},
      {"&?#%", "%26%3F%23%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"\n", "%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(form_urlencode(c.input), c.expected) << c.input;
}

TEST(FormEncoding, QueryJoinsPairsInOrder) {
  FormQuery query;
  EXPECT_TRUE(query.empty());
  EXPECT_EQ(query.str(), "");
  // Separators inside names and values are escaped, so the '&' and '=' left in the result are
  // those of the builder. An empty value still keeps its '='.
  query.add("cursor", "a+b c").add("game id", "x&y=z").add("empty", "");
  EXPECT_FALSE(query.empty());
  EXPECT_EQ(query.str(), "cursor=a%2Bb+c&game+id=x%26y%3Dz&empty=");
}

}  // namespace
}  // namespace encoding_test
}  // namespace qv::text
