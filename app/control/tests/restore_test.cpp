// tests/restore_test.cpp - crash recovery: lives left open by an earlier run, read from SQLite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/services/live_registry.hpp"
#include "registry_fixture.hpp"

namespace qv::app::control {
namespace restore_test {
namespace {

using testing::live;
using Lines = std::vector<std::string>;

// Seeds the database with rows that look like an unclean stop, runs the registry's restore and
// checks three outcomes: the reports it queues, the rows it leaves and the lines it logs. The
// helpers write straight to the tables, so a live exists there without the registry having begun
// it. Each test inserts its rows first, calls restore() once and then reads pending(). Timestamps
// are fixed text, which makes every expected end time traceable to one inserted row.
class RestoreTest : public testing::RegistryFixture {
 protected:
  void open_live(std::uint8_t n, const std::string& started_at) {
    execute("INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES ('" + live(n).to_string() +
            "', 'room', 'host', 0, '" + started_at + "')");
  }
  void open_session(const std::string& session_id, std::uint8_t live_n, const std::string& started_at) {
    execute("INSERT INTO game_sessions (game_session_id, live_id, game_id, platform, started_at) VALUES ('" +
            session_id + "', '" + live(live_n).to_string() + "', '" + testing::game(1).to_string() + "', 'web', '" +
            started_at + "')");
  }
  // Recording progress sits in `ingest_lives`, apart from `lives`, so a live without this call has
  // no last event and can close no later than its own start time.
  void last_event(std::uint8_t n, const std::string& at) {
    execute("INSERT INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, started_at, last_event_at) "
            "VALUES ('" + live(n).to_string() + "', 'u', 'room', 'host', 0, '2026-01-01T00:00:00.000Z', '" + at + "')");
  }
  std::vector<std::string> pending() {
    std::vector<std::string> out;
    for (const auto& report : registry_->take_pending()) out.push_back(describe(report));
    return out;
  }
  void restore() {
    auto restored = async::block_on(runtime_, registry_->restore());
    // A failed ASSERT leaves just this helper; the calling test goes on to its own expectations.
    ASSERT_TRUE(restored.has_value()) << restored.error().message();
  }
};

constexpr const char* kS1 = "0190a8b2-0000-7000-8000-000000000001";
constexpr const char* kS2 = "0190a8b2-0000-7000-8000-000000000002";

TEST_F(RestoreTest, TwoCrashedLivesCloseOldestFirstWhereTheirRecordingStopped) {
  // Inserted newest first, so the expected order, L1 before L2, has to come from the start times
  // and not from insertion.
  open_live(2, "2026-01-01T02:00:00.000Z");
  open_live(1, "2026-01-01T01:00:00.000Z");
  last_event(1, "2026-01-01T01:30:00.000Z");
  open_session(kS1, 1, "2026-01-01T01:10:00.000Z");
  open_session(kS2, 1, "2026-01-01T01:45:00.000Z");  // began after the last recorded event
  names_[*Uuid::parse_canonical(kS1)] = "S1";
  names_[*Uuid::parse_canonical(kS2)] = "S2";
  restore();
  // An end is the later of the row's own start and the live's last event. S1 began 01:10 and the
  // last event is 01:30, so it ends 01:30; S2 began 01:45 and ends 01:45, never before its start.
  // L2 has no event and ends at its start, 02:00. Sessions are reported before their live.
  EXPECT_EQ(pending(), (Lines{"game.session.ended S1 2026-01-01T01:30:00.000Z",
                              "game.session.ended S2 2026-01-01T01:45:00.000Z",
                              "live.ended L1 chrome_crashed 2026-01-01T01:30:00.000Z",
                              "live.ended L2 chrome_crashed 2026-01-01T02:00:00.000Z"}));
  EXPECT_EQ(rows("SELECT live_id, ended_at, end_reason FROM lives ORDER BY started_at"),
            (Lines{"L1 2026-01-01T01:30:00.000Z chrome_crashed", "L2 2026-01-01T02:00:00.000Z chrome_crashed"}));
  EXPECT_EQ(rows("SELECT game_session_id, ended_at FROM game_sessions ORDER BY started_at"),
            (Lines{"S1 2026-01-01T01:30:00.000Z", "S2 2026-01-01T01:45:00.000Z"}));
  // Counted per live: two, although two sessions were closed as well.
  EXPECT_EQ(logs_.count("control.live.recovered"), 2U);
  EXPECT_TRUE(sent().empty());  // recovery reports wait for the channel
}

TEST_F(RestoreTest, TheLiveOfThisProcessStaysOpen) {
  registry_->begin_live(live(1), "room", "host", false, testing::kT0);
  open_live(2, "2025-12-31T23:00:00.000Z");
  restore();
  EXPECT_EQ(pending(), (Lines{"live.ended L2 chrome_crashed 2025-12-31T23:00:00.000Z"}));
  // Both rows remain, but L1, begun through the registry before the restore, still has no end
  // reason.
  EXPECT_EQ(rows("SELECT live_id, end_reason FROM lives ORDER BY started_at"), (Lines{"L2 chrome_crashed", "L1 -"}));
  EXPECT_TRUE(registry_->current_live().has_value());
}

TEST_F(RestoreTest, AnUnreadableRowIsSkippedAndTheOtherLivesStillClose) {
  execute("INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES ('not-a-uuid', 'r', 'h', 0, "
          "'2026-01-01T00:30:00.000Z')");
  open_live(1, "2026-01-01T01:00:00.000Z");
  execute("INSERT INTO game_sessions (game_session_id, live_id, game_id, platform, started_at) VALUES ('bad', '" +
          live(1).to_string() + "', 'g', 'web', '2026-01-01T01:05:00.000Z')");
  open_live(2, "2026-01-01T02:00:00.000Z");
  restore();
  // L1 closes at its own start, 01:00, and its unreadable session yields no report.
  EXPECT_EQ(pending(), (Lines{"live.ended L1 chrome_crashed 2026-01-01T01:00:00.000Z",
                              "live.ended L2 chrome_crashed 2026-01-01T02:00:00.000Z"}));
  // One skip for the live row and one for the session row.
  EXPECT_EQ(logs_.count("control.restore.row_skipped"), 2U);
}

}  // namespace
}  // namespace restore_test
}  // namespace qv::app::control
