// tests/lives_test.cpp - the live header: row numbers over all kinds, the live's end, re-opening, event times,
// and the game session a row takes.
#include "qv/ingest_store/lives.hpp"

#include <gtest/gtest.h>

#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/rows.hpp"
#include "support.hpp"

namespace qv::ingest_store {
namespace lives_test {
namespace {

using testing::at;
using testing::at_text;
using testing::id;

// Every test here acts on the fixture's default live, key_ (its uuid is live_), which starts at
// 2024-05-01T20:00:00.000Z. A time at(m, s) is therefore m minutes and s seconds past 20:00, and
// at_text gives the same instant as stored text.
class Lives : public testing::StoreTest {};

TEST_F(Lives, RowNumbersRunOneTwoThreeOverEveryKind) {
  ok([&](Recording& c) { return record_comment(c, key_, sessions_, "501", at(1), "hola"); });
  ok([&](Recording& c) {
    return record_gift(c, key_, sessions_, "501", testing::plain_gift(1), at(1, 5), at(1, 5), testing::kCloud);
  });
  ok([&](Recording& c) {
    return record_interaction(c, key_, sessions_, "502", at(1, 9), InteractionType::Follow, std::nullopt);
  });
  ok([&](Recording& c) { return record_comment(c, key_, sessions_, "502", at(2), "adiós"); });
  // Reading by row_id but printing seq proves that the numbers follow insertion order. A counter
  // per kind would give 1:comment, 1:gift, 1:interaction, 2:comment instead.
  EXPECT_EQ(texts("SELECT seq || ':' || kind FROM ingest_rows ORDER BY row_id"),
            (std::vector<std::string>{"1:comment", "2:gift", "3:interaction", "4:comment"}));
  // next_seq holds the number the next row will take, not the last one used: four rows took 1 to
  // 4, so it stands at 5.
  EXPECT_EQ(int1("SELECT next_seq FROM ingest_lives"), 5);
}

TEST_F(Lives, NextRowContextOfAnUnknownLiveFails) {
  const LiveKey unknown(id(0xEE));
  // The raw result is taken through write because ok is the helper for calls that must succeed.
  // Asking for a row context needs an opened live, and an unknown one is reported as NoRow.
  const auto context = write([&](Recording& c) { return next_row_context(c, unknown, sessions_, at(1)); });
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error().code, Code::NoRow);
}

TEST_F(Lives, OpeningAgainLeavesTheLiveUntouched) {
  // The second open differs in user, room and start time, yet it must succeed. The first row wins
  // in full, so a repeated open cannot move the start that later end times are compared with.
  ok([&](db::Connection& c) { return open_live(c, NewLive{live_, "someone-else", "999", "other", true, at(30)}); });
  EXPECT_EQ(text1("SELECT user_id || ' ' || room_id || ' ' || started_at FROM ingest_lives"),
            "user-1 7360000000000000001 2024-05-01T20:00:00.000Z");
}

TEST_F(Lives, EventTimeOnlyMovesForward) {
  ok([&](Recording& c) {
    c.note_event_time(key_.text, at_text(5));
    return std::expected<void, Error>{};
  });
  // Events may be noted out of order. 20:03 after 20:05 is accepted without an error but must not
  // pull last_event_at back, because the end of a live is never earlier than that value.
  ok([&](Recording& c) {
    c.note_event_time(key_.text, at_text(3));
    return std::expected<void, Error>{};
  });
  EXPECT_EQ(text1("SELECT last_event_at FROM ingest_lives"), at_text(5));
}

TEST_F(Lives, EndIsTheLatestOfRequestStartAndLastEventAndIsSetOnce) {
  struct Case {
    const char* name;
    std::optional<int> last_event_minute;
    std::int64_t requested;
    std::string stored;
  };
  // The stored end is the latest of three instants. A request for 20:07 with a last event at 20:10
  // gives 20:10. A request for 19:59:55 with no event gives the start, 20:00:00. A request for
  // 20:12:30 lies after both and stays.
  const Case cases[] = {
      {"a request before the last event ends at the last event", 10, at(7), at_text(10)},
      {"a request before the start ends at the start", std::nullopt, at(0) - 5000, at_text(0)},
      {"a later request is kept", 10, at(12, 30), at_text(12, 30)},
  };
  std::uint64_t n = 0x200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An end can be set only once per live, so each case opens a live of its own, with ids from
    // 0x201 upwards.
    const LiveKey live(id(++n));
    open(live.id);
    if (c.last_event_minute) {
      ok([&](Recording& conn) {
        conn.note_event_time(live.text, at_text(*c.last_event_minute));
        return std::expected<void, Error>{};
      });
    }
    ok([&](db::Connection& conn) { return end_live(conn, "user_stop", live, c.requested); });
    EXPECT_EQ(text1("SELECT ended_at || ' ' || end_reason FROM ingest_lives WHERE live_id = '" + live.text + "'"),
              c.stored + " user_stop");
    // 20:50 is later than any end stored above, so by the latest-of-three rule alone it would win.
    // Time and reason must both stay, which shows that an existing end is not recomputed.
    ok([&](db::Connection& conn) { return end_live(conn, "chrome_crashed", live, at(50)); });
    EXPECT_EQ(text1("SELECT ended_at || ' ' || end_reason FROM ingest_lives WHERE live_id = '" + live.text + "'"),
              c.stored + " user_stop")
        << "a second end changes nothing";
  }
  // Ending a live that does not exist counts as success, unlike next_row_context, which fails with
  // NoRow for the same id.
  ok([&](db::Connection& conn) { return end_live(conn, "user_stop", LiveKey(id(0xEE)), at(1)); });
}

TEST_F(Lives, RowsTakeTheSessionRunningAtTheirTime) {
  // S1 20:01-20:03, S2 20:05-open, S3 20:06-open (so from 20:06 two run at once).
  add_session(live_, id(0xB1), id(0xC1), at_text(1), at_text(3));
  add_session(live_, id(0xB2), id(0xC2), at_text(5));
  add_session(live_, id(0xB3), id(0xC3), at_text(6), std::nullopt, "web");
  struct Case {
    std::int64_t t;
    std::optional<text::Uuid> session;
  };
  // Both ends of a session are inclusive: 20:01 and 20:03 belong to the first one, while 20:04
  // falls in the gap and gets none. Where two sessions overlap the later start wins, so 20:06 and
  // 20:30 take the third although the second is still open.
  const Case cases[] = {
      {at(0, 30), std::nullopt}, {at(1), id(0xB1)}, {at(3), id(0xB1)},  {at(4), std::nullopt},
      {at(5, 1), id(0xB2)},      {at(6), id(0xB3)}, {at(30), id(0xB3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::format_utc_millis(c.t));
    const RowContext context = ok([&](Recording& conn) { return next_row_context(conn, key_, sessions_, c.t); });
    if (!c.session) {
      // Outside any session the game is left empty together with the session; the previous
      // session's game is not carried over.
      EXPECT_FALSE(context.game_session_id.has_value());
      EXPECT_FALSE(context.game_id.has_value());
      continue;
    }
    EXPECT_EQ(context.game_session_id, c.session->to_string());
  }
  // Each session has one mark, however many lookups hit it. An open session has no ended_at, and
  // sent is 0 because nothing has been sealed yet.
  EXPECT_EQ(texts("SELECT game_session_id || ' ' || platform || ' ' || COALESCE(ended_at, '-') || ' ' || sent "
                  "FROM ingest_session_marks ORDER BY game_session_id"),
            (std::vector<std::string>{id(0xB1).to_string() + " roblox " + at_text(3) + " 0",
                                      id(0xB2).to_string() + " roblox - 0", id(0xB3).to_string() + " web - 0"}));
}

TEST_F(Lives, AMarkNeverForgetsAKnownEnd) {
  const GameSessionRow ended{id(0xB1), id(0xC1), "gta", at(1), at(4)};
  GameSessionRow running = ended;
  running.ended_at_ms.reset();
  running.platform = "web";
  ok([&](db::Connection& c) { return upsert_session_mark(c, live_, ended); });
  // The second write describes the same session without an end and with another platform. The
  // platform is replaced but the stored end stays at 20:04, so a stale view of a session cannot
  // reopen it.
  ok([&](db::Connection& c) { return upsert_session_mark(c, live_, running); });
  EXPECT_EQ(text1("SELECT platform || ' ' || ended_at FROM ingest_session_marks"), "web " + at_text(4));
}

}  // namespace
}  // namespace lives_test
}  // namespace qv::ingest_store
