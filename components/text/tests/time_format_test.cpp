// Tests of the UTC time texts and of RFC 3339 reading.
#include "qv/text/time_format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qv::text {
namespace time_format_test {
namespace {

TEST(TimeFormat, ThreeFormsAtFixedInstants) {
  struct Case {
    std::int64_t unix_ms;
    std::string_view millis;
    std::string_view offset;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00+00:00", "1970-01-01T00:00:00Z"},
      {1704067200000, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00Z"},
      {1704067200500, "2024-01-01T00:00:00.500Z", "2024-01-01T00:00:00.500+00:00", "2024-01-01T00:00:00.5Z"},
      {1709210096120, "2024-02-29T12:34:56.120Z", "2024-02-29T12:34:56.120+00:00", "2024-02-29T12:34:56.12Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999+00:00", "2024-02-29T23:59:59.999Z"},
      {1704067200001, "2024-01-01T00:00:00.001Z", "2024-01-01T00:00:00.001+00:00", "2024-01-01T00:00:00.001Z"},
      // Before 1970 the millisecond still counts forward within its second.
      {-1, "1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999+00:00", "1969-12-31T23:59:59.999Z"},
      {-14182939950, "1969-07-20T20:17:40.050Z", "1969-07-20T20:17:40.050+00:00", "1969-07-20T20:17:40.05Z"},
      {-2203891200000, "1900-03-01T00:00:00.000Z", "1900-03-01T00:00:00+00:00", "1900-03-01T00:00:00Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z", "0000-01-01T00:00:00+00:00", "0000-01-01T00:00:00Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999+00:00", "9999-12-31T23:59:59.999Z"},
      // Outside four-digit years the year carries a sign.
      {253402300800000, "+10000-01-01T00:00:00.000Z", "+10000-01-01T00:00:00+00:00", "+10000-01-01T00:00:00Z"},
      {-62167219200001, "-0001-12-31T23:59:59.999Z", "-0001-12-31T23:59:59.999+00:00", "-0001-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_utc_millis(c.unix_ms), c.millis) << c.unix_ms;
    EXPECT_EQ(format_rfc3339_offset(c.unix_ms), c.offset) << c.unix_ms;
    EXPECT_EQ(format_utc_trimmed(c.unix_ms), c.trimmed) << c.unix_ms;
  }
}

TEST(TimeFormat, ExtremeInstantsDoNotOverflow) {
  EXPECT_EQ(format_utc_millis(std::numeric_limits<std::int64_t>::max()), "+292278994-08-17T07:12:55.807Z");
  EXPECT_EQ(format_utc_millis(std::numeric_limits<std::int64_t>::min()), "-292275055-05-16T16:47:04.192Z");
}

TEST(TimeFormat, DateOfAnInstant) {
  EXPECT_EQ(format_utc_date(0), "1970-01-01");
  EXPECT_EQ(format_utc_date(1709251199999), "2024-02-29");
  EXPECT_EQ(format_utc_date(1709251200000), "2024-03-01");
  EXPECT_EQ(format_utc_date(-1), "1969-12-31");
}

TEST(TimeFormat, FormsReadBackToTheSameInstant) {
  // Instants spread over years 0000 to 9999, negative ones included.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  constexpr std::int64_t kFirst = -62167219200000;
  constexpr std::int64_t kSpan = 253402300799999 - kFirst;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const std::int64_t ms = kFirst + static_cast<std::int64_t>(state % static_cast<std::uint64_t>(kSpan));
    ASSERT_EQ(parse_rfc3339_ms(format_utc_millis(ms)), ms) << ms;
    ASSERT_EQ(parse_rfc3339_ms(format_rfc3339_offset(ms)), ms) << ms;
    ASSERT_EQ(parse_rfc3339_ms(format_utc_trimmed(ms)), ms) << ms;
  }
}

TEST(TimeFormat, MillisFormSortsLikeTime) {
  const std::int64_t instants[] = {-62167219200000, -86400001, -1, 0, 1, 999, 1000, 1704067200500, 253402300799999};
  for (std::size_t i = 1; i < std::size(instants); ++i) {
    EXPECT_LT(format_utc_millis(instants[i - 1]), format_utc_millis(instants[i])) << instants[i];
  }
}

TEST(TimeParse, AcceptedTexts) {
  struct Case {
    std::string_view text;
    std::int64_t expected_ms;
  };
  const Case cases[] = {
      {"2024-01-01T00:00:00Z", 1704067200000},
      {"2024-01-01T00:00:00.5Z", 1704067200500},
      {"2024-01-01T00:00:00.500Z", 1704067200500},
      {"2024-01-01T00:00:00.05Z", 1704067200050},
      {"2024-01-01T00:00:00.123456789Z", 1704067200123},  // cut, not rounded
      {"2024-01-01T00:00:00.9999Z", 1704067200999},
      {"2024-01-01t00:00:00z", 1704067200000},
      {"2024-01-01 00:00:00Z", 1704067200000},
      {"2024-01-01T00:00:00+00:00", 1704067200000},
      {"2024-01-01T00:00:00-00:00", 1704067200000},
      {"2024-01-01T01:30:00+01:30", 1704067200000},
      {"2023-12-31T19:00:00-05:00", 1704067200000},
      {"2024-01-01T00:00:00.500+00:00", 1704067200500},
      {"2024-01-01T23:59:59+23:59", 1704067200000 + 86399000 - 86340000},
      {"2024-02-29T12:34:56.12Z", 1709210096120},
      {"2000-02-29T00:00:00Z", 951782400000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"1970-01-01T00:00:00.999+00:30", 999 - 1800000},
      {"0000-01-01T00:00:00Z", -62167219200000},
      {"9999-12-31T23:59:59.999Z", 253402300799999},
      {"2016-12-31T23:59:60Z", 1483228800000},  // a leap second counts as the next minute's first
  };
  for (const Case& c : cases) {
    const auto parsed = parse_rfc3339_ms(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.expected_ms) << c.text;
  }
}

TEST(TimeParse, RefusedTexts) {
  const std::string_view cases[] = {
      "",
      "2024-01-01",
      "2024-01-01T00:00:00",       // no offset
      "2024-01-01T00:00Z",         // no seconds
      "2024-01-01T00:00:00.Z",     // empty fraction
      "2024-01-01T00:00:00,5Z",    // comma fraction
      "2024-01-01T00:00:00+0100",  // offset without colon
      "2024-01-01T00:00:00+01",
      "2024-01-01T00:00:00 Z",
      "2024-01-01T00:00:00ZZ",
      " 2024-01-01T00:00:00Z",
      "2024-01-01T00:00:00Z ",
      "2024-1-01T00:00:00Z",
      "24-01-01T00:00:00Z",
      "+2024-01-01T00:00:00Z",
      "2024-01-01X00:00:00Z",
      "2024/01/01T00:00:00Z",
      "2024-02-30T00:00:00Z",
      "2023-02-29T00:00:00Z",
      "1900-02-29T00:00:00Z",
      "2024-04-31T00:00:00Z",
      "2024-13-01T00:00:00Z",
      "2024-00-10T00:00:00Z",
      "2024-01-00T00:00:00Z",
      "2024-01-32T00:00:00Z",
      "2024-01-01T24:00:00Z",
      "2024-01-01T23:60:00Z",
      "2024-01-01T23:59:61Z",
      "2024-01-01T00:00:00+24:00",
      "2024-01-01T00:00:00+01:60",
      "2024-01-01T0a:00:00Z",
      "２024-01-01T00:00:00Z",  // a full-width digit
  };
  for (const std::string_view text : cases) {
    const auto parsed = parse_rfc3339_ms(text);
    ASSERT_FALSE(parsed.has_value()) << text << " gave " << *parsed;
    EXPECT_EQ(parsed.error().code, Code::InvalidTime) << text;
    EXPECT_FALSE(parsed.error().detail.empty()) << text;
  }
}

}  // namespace
}  // namespace time_format_test
}  // namespace qv::text
