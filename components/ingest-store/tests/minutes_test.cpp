// tests/minutes_test.cpp - the minute counters: never below 0, untouched once sealed, the highest viewer count,
// and gifts with their diamonds.
#include "qv/ingest_store/minutes.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support.hpp"

namespace qv::ingest_store {
namespace minutes_test {
namespace {

using testing::at_text;

class Minutes : public testing::StoreTest {
 protected:
  std::string row(const std::string& minute) {
    // Gives one minute as text in the order viewers, likes, joins, comments, gifts, diamonds,
    // open_streaks. NULL for viewers means that no count was ever noted, which is different from a
    // count of 0.
    return text1(
        "SELECT COALESCE(viewers, 'NULL') || ' ' || likes || ' ' || joins || ' ' || comments || ' ' || "
        "gifts || ' ' || diamonds || ' ' || open_streaks FROM ingest_minutes WHERE minute_ts = '" +
        minute + "'");
  }
  void bump(const std::string& minute, MinuteColumn column, std::int64_t delta) {
    ok([&](Recording& c) { return bump_minute(c, key_.text, minute, column, delta); });
  }
};

TEST_F(Minutes, CountersNeverGoBelowZero) {
  const std::string m = at_text(1);
  // The decrement comes first on purpose: the minute has no row yet, and the result must be a row
  // holding 0 rather than -1. Likes go from 5 to 0, not to -4.
  bump(m, MinuteColumn::OpenStreaks, -1);
  bump(m, MinuteColumn::Likes, 5);
  bump(m, MinuteColumn::Likes, -9);
  bump(m, MinuteColumn::Joins, 2);
  bump(m, MinuteColumn::Comments, 1);
  EXPECT_EQ(row(m), "NULL 0 2 1 0 0 0");
}

TEST_F(Minutes, HighestViewerCountStays) {
  const std::string m = at_text(1);
  // The counts rise, fall and end on 0, so neither keeping the last value nor keeping the first
  // would give 121.
  for (std::int64_t viewers : {120, 80, 121, 0}) {
    ok([&](Recording& c) { return set_minute_viewers(c, key_.text, m, viewers); });
  }
  EXPECT_EQ(row(m), "121 0 0 0 0 0 0");
}

TEST_F(Minutes, GiftsCountInTheMinuteOfTheirTimeWithSaturatedDiamonds) {
  ok([&](Recording& c) { return count_gift_minute(c, key_.text, at_text(2, 59, 999), 3, 5); });
  // The offset matters: 22:02:10+02:00 is 20:02:10 in UTC, the same minute as 20:02:59.999.
  // Together that makes 3 + 2 = 5 gifts and 3 * 5 + 2 * 5 = 25 diamonds.
  ok([&](Recording& c) { return count_gift_minute(c, key_.text, "2024-05-01T22:02:10+02:00", 2, 5); });
  EXPECT_EQ(row(at_text(2)), "NULL 0 0 0 5 25 0");
  // Four gifts at the largest 64-bit value would overflow when multiplied. The diamonds stop at
  // that maximum, while the gift count is still the plain 4.
  ok([&](Recording& c) {
    return count_gift_minute(c, key_.text, at_text(3), 4, std::numeric_limits<std::int64_t>::max());
  });
  EXPECT_EQ(row(at_text(3)), "NULL 0 0 0 4 9223372036854775807 0");
  const auto bad = write([&](Recording& c) { return count_gift_minute(c, key_.text, "yesterday", 1, 1); });
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "instante inválido: yesterday");
}

TEST_F(Minutes, ASealedMinuteKeepsItsValues) {
  const std::string m = at_text(1);
  bump(m, MinuteColumn::Likes, 4);
  // A minute counts as sealed once batch_id is set, whatever the value. The three writes that
  // follow must all report success and still change nothing, so late events do not fail their
  // caller.
  exec("UPDATE ingest_minutes SET batch_id = 'sealed'");
  bump(m, MinuteColumn::Likes, 10);
  ok([&](Recording& c) { return set_minute_viewers(c, key_.text, m, 500); });
  ok([&](Recording& c) { return count_gift_minute(c, key_.text, m, 1, 1); });
  EXPECT_EQ(row(m), "NULL 4 0 0 0 0 0");
}

}  // namespace
}  // namespace minutes_test
}  // namespace qv::ingest_store
