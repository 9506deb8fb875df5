// tests/gifts_test.cpp - gift rows: plain gifts, streak merges and their minute counts, frames that arrive after
// their streak was closed, and closing idle streaks.
#include "qv/ingest_store/gifts.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace qv::ingest_store {
namespace gifts_test {
namespace {

using testing::at;
using testing::at_text;
using testing::plain_gift;
using testing::streak_frame;

// Plays gift frames into record_gift and checks both places where their units are kept: the gift's
// row and the minute's counters. A streak counts in the minute of its row's first frame, and that
// minute lists it as open until an ending frame or close_streaks closes it. Frames carry their own
// count and the streak's running total apart, which lets the tests play late, lost and restarted
// frames. The helpers work on the fixture's live, while the table of cases opens a new live for
// each case.
class Gifts : public testing::StoreTest {
 protected:
  // Passes t for both instants. The second one is what close_streaks measures idleness by, so the
  // test of that function calls record_gift directly to set the two apart.
  void record(const tiktok_decoder::LiveGift& gift, std::int64_t t, std::string viewer = "501") {
    ok([&](Recording& c) { return record_gift(c, key_, sessions_, viewer, gift, t, t, testing::kCloud); });
  }
  // count/open per gift row, by seq.
  std::vector<std::string> rows() {
    return texts(
        "SELECT gift_count || (CASE streak_open WHEN 1 THEN ' open' ELSE ' closed' END) FROM ingest_rows "
        "ORDER BY seq");
  }
  // gifts/diamonds/open_streaks of a minute.
  std::string minute(int m) {
    return text1("SELECT gifts || ' ' || diamonds || ' ' || open_streaks FROM ingest_minutes WHERE minute_ts = '" +
                 at_text(m) + "'");
  }
  std::int64_t total_gifts() { return int1("SELECT COALESCE(SUM(gift_count), 0) FROM ingest_rows"); }
};

TEST_F(Gifts, PlainGiftsAreRowsOfTheirOwn) {
  record(plain_gift(3, 5), at(1, 10));
  // A count of 0 is still recorded as one gift.
  record(plain_gift(0, 5), at(1, 20));
  tiktok_decoder::LiveGift unnamed = plain_gift(1, 2, "7000");
  unnamed.name = "\n";
  unnamed.image_url = "https://cdn.example/7000.png";
  record(unnamed, at(1, 30));
  EXPECT_EQ(rows(), (std::vector<std::string>{"3 closed", "1 closed", "1 closed"}));
  // The third text starts with two spaces: the name, a line break cleaned to one space, and then
  // the separator.
  EXPECT_EQ(texts("SELECT gift_name || ' ' || COALESCE(gift_image_url, 'NULL') || ' ' || COALESCE(streak_id, 'NULL') "
                  "FROM ingest_rows ORDER BY seq"),
            (std::vector<std::string>{"GG NULL NULL", "GG NULL NULL", "  https://cdn.example/7000.png NULL"}));
  // 3 + 1 + 1 gifts, and 15 + 5 + 2 diamonds.
  EXPECT_EQ(minute(1), "5 22 0");
}

TEST_F(Gifts, GiftsWithoutADigitIdAreNotRecorded) {
  record(plain_gift(1, 1, "rose"), at(1));
  record(plain_gift(1, 1, ""), at(1));
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_rows"), 0);
  // A refused gift must not leave an empty minute behind either.
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_minutes"), 0);
}

TEST_F(Gifts, StreakFramesMergeIntoTheFirstFramesRowAndMinute) {
  struct Frame {
    std::uint32_t count, total;
    bool ended;
    std::int64_t t;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::string row;
    std::string first_minute;
  };
  // At 2 diamonds a unit, the diamonds are twice the row's count. In the second case the total
  // goes from 7 to 10 and adds 3, for 10 gifts and 20 diamonds. In the third, 2 grows to 6 and the
  // end adds nothing, all of it in minute 1 although two of the frames belong to minute 2.
  const Case cases[] = {
      {"a lower total after a higher one changes nothing",
       {{5, 5, false, at(1)}, {0, 3, false, at(1, 5)}},
       "5 open",
       "5 10 1"},
      {"the ending frame adds what is new and closes the row",
       {{7, 7, false, at(1)}, {3, 10, true, at(1, 40)}},
       "10 closed",
       "10 20 0"},
      {"frames of a later minute count in the first frame's minute",
       {{2, 2, false, at(1, 50)}, {4, 6, false, at(2, 10)}, {0, 6, true, at(2, 20)}},
       "6 closed",
       "6 12 0"},
      {"a first frame that ends", {{6, 6, true, at(1)}}, "6 closed", "6 12 0"},
  };
  std::uint64_t n = 0x300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new live for each case keeps streak 77 of one case from merging into that of the case
    // before.
    const LiveKey live(testing::id(++n));
    open(live.id);
    for (const Frame& f : c.frames) {
      ok([&](Recording& conn) {
        return record_gift(conn, live, sessions_, "501", streak_frame("77", f.count, f.total, f.ended, 2), f.t, f.t,
                           testing::kCloud);
      });
    }
    const std::string where = " WHERE live_id = '" + live.text + "'";
    EXPECT_EQ(texts("SELECT gift_count || (CASE streak_open WHEN 1 THEN ' open' ELSE ' closed' END) FROM ingest_rows" +
                    where),
              std::vector<std::string>{c.row});
    EXPECT_EQ(text1("SELECT gifts || ' ' || diamonds || ' ' || open_streaks FROM ingest_minutes" + where +
                    " AND minute_ts = '" + at_text(1) + "'"),
              c.first_minute);
    // No gifts may appear in another minute. SUM over no rows is NULL, hence the COALESCE.
    EXPECT_EQ(
        int1("SELECT COALESCE(SUM(gifts), 0) FROM ingest_minutes" + where + " AND minute_ts <> '" + at_text(1) + "'"),
        0);
  }
}

TEST_F(Gifts, StreaksOfOtherViewersGiftsOrIdsAreSeparateRows) {
  record(streak_frame("77", 1, 1), at(1));
  record(streak_frame("77", 1, 1), at(1), "502");
  record(streak_frame("78", 1, 1), at(1));
  tiktok_decoder::LiveGift other_gift = streak_frame("77", 1, 1);
  other_gift.gift_id = "5656";
  record(other_gift, at(1));
  // Same viewer, gift and streak id as the first frame, so it merges there. The row becomes 3, the
  // running total, and not 2, the sum of the two frame counts: units of a lost frame are made up
  // for.
  record(streak_frame("77", 1, 3), at(1, 2));
  EXPECT_EQ(rows(), (std::vector<std::string>{"3 open", "1 open", "1 open", "1 open"}));
  // 3 + 1 + 1 + 1 units at one diamond each, with four streaks open.
  EXPECT_EQ(minute(1), "6 6 4");
}

TEST_F(Gifts, FramesAfterTheirStreakWasClosedStartANewRow) {
  // Closed by the idle close of a seal while the live service went on with the same streak.
  record(streak_frame("77", 5, 5), at(1));
  EXPECT_EQ(ok([&](db::Connection& c) { return close_streaks(c, key_.text, StreakScope::All); }), 1U);
  // The closed row already holds 5 of the total of 7, so the new row takes 2; the next frame
  // brings the total to 10 and takes 3 in another row. Both rows end up closed and count in minute
  // 2, where they arrived.
  record(streak_frame("77", 2, 7), at(2, 10));
  record(streak_frame("77", 3, 10), at(2, 12));
  // Ended by its own frame, then restarted by the live service under the same id.
  record(streak_frame("88", 4, 4), at(3));
  record(streak_frame("88", 0, 4, true), at(3, 1));
  // A total of 2 after 4 closed units means the count began again. This row stays open, so the
  // next frame merges into it and brings it to 5.
  record(streak_frame("88", 2, 2), at(3, 40));
  record(streak_frame("88", 3, 5), at(3, 41));
  // An end notice with no new units for a closed streak records nothing.
  record(streak_frame("77", 0, 10, true), at(4));
  // A streak whose earlier frames were never recorded takes its whole total.
  record(streak_frame("99", 2, 6), at(4, 30));

  EXPECT_EQ(rows(), (std::vector<std::string>{"5 closed", "2 closed", "3 closed", "4 closed", "5 open", "6 open"}));
  EXPECT_EQ(texts("SELECT streak_id FROM ingest_rows ORDER BY seq"),
            (std::vector<std::string>{"77", "77", "77", "88", "88", "99"}));
  // Streak 77 is 5 + 2 + 3 and streak 88 is 4 + 5; taking whole totals for the later rows would
  // count units twice.
  EXPECT_EQ(total_gifts(), 10 + 9 + 6) << "streak 77 gave 10, streak 88 4 and then 5, each counted once";
  EXPECT_EQ(minute(1), "5 5 0");
  EXPECT_EQ(minute(2), "5 5 0");
  EXPECT_EQ(minute(3), "9 9 1");
  // Just the 6 units of streak 99; the end notice of streak 77 in this minute added nothing.
  EXPECT_EQ(minute(4), "6 6 1");
}

TEST_F(Gifts, CloseStreaksClosesThoseIdleSinceTheBound) {
  // Both streaks start at the same instant, but the second was last seen later.
  ok([&](Recording& c) {
    return record_gift(c, key_, sessions_, "501", streak_frame("1", 1, 1), at(1), at(1), testing::kCloud);
  });
  ok([&](Recording& c) {
    return record_gift(c, key_, sessions_, "501", streak_frame("2", 1, 1), at(1), at(1, 1), testing::kCloud);
  });
  // The bound is inclusive: the first streak was last seen exactly at it and closes, the second
  // was seen after it and stays open.
  EXPECT_EQ(ok([&](db::Connection& c) { return close_streaks(c, key_.text, StreakScope::IdleSince, at(1)); }), 1U);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 closed", "1 open"}));
  // Closing lowers the count of open streaks and leaves gifts and diamonds as they were.
  EXPECT_EQ(minute(1), "2 2 1");
  // A streak that is already closed is not counted again, so repeating the call answers 0.
  EXPECT_EQ(ok([&](db::Connection& c) { return close_streaks(c, key_.text, StreakScope::IdleSince, at(1)); }), 0U);
  EXPECT_EQ(ok([&](db::Connection& c) { return close_streaks(c, key_.text, StreakScope::All); }), 1U);
  EXPECT_EQ(minute(1), "2 2 0");
}

}  // namespace
}  // namespace gifts_test
}  // namespace qv::ingest_store
