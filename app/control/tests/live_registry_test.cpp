// tests/live_registry_test.cpp - lives, game sessions, Roblox sessions and counters: what the
// registry reports and what the tables hold afterwards.
#include "control/services/live_registry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "control/repositories/clock_skew_repo.hpp"
#include "control/services/registry_summary_provider.hpp"
#include "registry_fixture.hpp"

namespace qv::app::control {
namespace live_registry_test {
namespace {

using testing::game;
using testing::kT0;
using testing::live;
using Lines = std::vector<std::string>;

// The column order here is the word order of the expected lines: "L1 0 <start> - -" is a live that
// is not an observer and has neither end nor reason.
constexpr const char* kLivesSql = "SELECT live_id, observer, started_at, ended_at, end_reason FROM lives ORDER BY started_at";
// The virtual clock can give two sessions the same start time, so the id breaks the tie and keeps
// the order fixed.
constexpr const char* kSessionsSql =
    "SELECT game_session_id, live_id, game_id, platform, roblox_session_id, ended_at FROM game_sessions "
    "ORDER BY started_at, game_session_id";

class LiveRegistryTest : public testing::RegistryFixture {};

// Each case drives a fresh registry and is then checked three ways: the reports sent, the rows of
// lives and the rows of sessions. A report without its row, or a row without its report, therefore
// fails.
TEST_F(LiveRegistryTest, LifecycleTable) {
  struct Case {
    const char* name;
    std::function<void(LiveRegistry&, async::VirtualClock&)> act;
    Lines reports;
    Lines lives;
    Lines sessions;
  };
  // The start time is passed in and does not come from the clock, so a case can place lives
  // without advancing time.
  const auto begin = [](LiveRegistry& r, std::uint8_t n, std::int64_t at) { r.begin_live(live(n), "room", "host", false, at); };
  const Case cases[] = {
      {"the same live twice",
       [&](LiveRegistry& r, async::VirtualClock&) {
         begin(r, 1, kT0);
         // The second begin comes 5 ms later and must leave no trace: one report, and a start time
         // still ending in 00.000Z.
         begin(r, 1, kT0 + 5);
       },
       {"live.started L1"},
       {"L1 0 2026-01-01T00:00:00.000Z - -"},
       {}},
      {"another live ends the current one",
       [&](LiveRegistry& r, async::VirtualClock&) {
         begin(r, 1, kT0);
         static_cast<void>(r.start_game_session(game(1), GamePlatform::Web, std::nullopt));
         // 60,000 ms after the start is 00:01:00. The new live closes the old one at that moment,
         // and the session is reported as ended before the live that contains it.
         begin(r, 2, kT0 + 60'000);
       },
       {"live.started L1", "game.session.started S1 G1 web", "game.session.ended S1 2026-01-01T00:01:00.000Z",
        "live.ended L1 live_ended 2026-01-01T00:01:00.000Z", "live.started L2"},
       {"L1 0 2026-01-01T00:00:00.000Z 2026-01-01T00:01:00.000Z live_ended", "L2 0 2026-01-01T00:01:00.000Z - -"},
       {"S1 L1 G1 web - 2026-01-01T00:01:00.000Z"}},
      {"ending the active session re-announces the older one",
       [&](LiveRegistry& r, async::VirtualClock& clock) {
         begin(r, 1, kT0);
         static_cast<void>(r.start_game_session(game(1), GamePlatform::Gta, std::nullopt));
         // Gives the second session a later start than the first, so the rows come back in the
         // order in which the sessions began.
         clock.advance(1);
         auto newer = r.start_game_session(game(2), GamePlatform::Web, std::nullopt);
         r.end_game_session(*newer, kT0 + 2'000);
         // Ending the session again must change nothing: the row keeps 00:00:02 and no second
         // report is sent.
         r.end_game_session(*newer, kT0 + 3'000);
       },
       {"live.started L1", "game.session.started S1 G1 gta", "game.session.started S2 G2 web",
        "game.session.ended S2 2026-01-01T00:00:02.000Z", "game.session.started S1 G1 gta"},
       {"L1 0 2026-01-01T00:00:00.000Z - -"},
       {"S1 L1 G1 gta - -", "S2 L1 G2 web - 2026-01-01T00:00:02.000Z"}},
      {"a Roblox map change ends the old session and starts the new one",
       [&](LiveRegistry& r, async::VirtualClock& clock) {
         begin(r, 1, kT0);
         // Game 3 is listed three times in one call, yet it gets one session, stored with rb-1.
         r.set_roblox_sessions({{game(3), "rb-1"}, {game(3), "rb-0"}, {game(3), "rb-1"}});
         // This call takes no time argument, so the end of the old session comes from the clock,
         // here one second after the start.
         clock.advance(1'000);
         r.set_roblox_sessions({{game(3), "rb-2"}});
         // The same list again is no change, so it sends no report.
         r.set_roblox_sessions({{game(3), "rb-2"}});
       },
       {"live.started L1", "game.session.started S1 G3 roblox", "game.session.ended S1 2026-01-01T00:00:01.000Z",
        "game.session.started S2 G3 roblox"},
       {"L1 0 2026-01-01T00:00:00.000Z - -"},
       {"S1 L1 G3 roblox rb-1 2026-01-01T00:00:01.000Z", "S2 L1 G3 roblox rb-2 -"}},
      {"Roblox sessions without a live are only kept",
       [&](LiveRegistry& r, async::VirtualClock&) { r.set_roblox_sessions({{game(3), "rb-1"}}); },
       {},
       {},
       {}},
      {"no game session without a live",
       [&](LiveRegistry& r, async::VirtualClock&) {
         EXPECT_FALSE(r.start_game_session(game(1), GamePlatform::Web, std::nullopt).has_value());
         // Ending when no live runs is allowed and has no effect.
         r.end_live(EndReason::UserStop, kT0);
       },
       {},
       {},
       {}},
  };
  int store = 0;
  for (const Case& c : cases) {
    // Every case gets its own database file, and the short names start again, so its first session
    // is S1 whatever ran before.
    open_store("case-" + std::to_string(++store) + ".db");
    // Earlier cases have moved the shared clock forward, so it goes back to the start time the
    // expected lines use.
    clock_.set_wall(kT0);
    c.act(*registry_, clock_);
    // Must come before the rows are read. Session names are given in the order ids are first seen,
    // so S1 is the first one reported; reading the tables first would number them by row.
    EXPECT_EQ(sent(), c.reports) << c.name;
    // rows() first waits for the writer to finish its queued jobs, so the table already holds what
    // the case did.
    EXPECT_EQ(rows(kLivesSql), c.lives) << c.name;
    EXPECT_EQ(rows(kSessionsSql), c.sessions) << c.name;
  }
}

TEST_F(LiveRegistryTest, CountersFollowEventsAndSaturate) {
  registry_->count_event(json::Value::parse(R"({"type":"comment"})"));  // no live: nothing
  registry_->begin_live(live(1), "room", "host", true, kT0);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The second gift has a negative count and a fractional diamond total, and neither adds
  // anything: the totals stay at 2 and 10. Viewers are a level and not a sum, so 12 replaces 40.
  const char* events[] = {
      R"({"type":"gift","gift":{"count":2,"diamonds_total":10}})",
      R"({"type":"gift","gift":{"count":-1,"diamonds_total":1.5}})",
      R"({"type":"like","like":{"count":5}})",
      R"({"type":"like"})",
      R"({"type":"comment"})",
      R"({"type":"follow"})",
      R"({"type":"share"})",
      R"({"type":"subscribe"})",
      R"({"type":"join"})",
      R"({"type":"viewers","viewers":{"current":40}})",
      R"({"type":"viewers","viewers":{"current":12}})",
      R"({"type":"like","like":{"count":18446744073709551615}})",
      R"({"type":"like","like":{"count":7}})",
  };
  for (const char* event : events) registry_->count_event(json::Value::parse(event));
  const SummarySnapshot snapshot = registry_->summary_snapshot();
  EXPECT_EQ(snapshot.live_id, live(1));
  // Likes stop at the maximum. Adding it to the 5 already counted would otherwise wrap round to a
  // small number, and the 7 that follows must not move it either.
  EXPECT_EQ(snapshot.counters, (control_channel::LiveCounters{10, 2, kMax, 1, 12, 1, 1, 1}));

  // A new live starts from zero even though the previous one was not ended explicitly.
  registry_->begin_live(live(2), "room", "host", false, kT0 + 1);
  EXPECT_EQ(registry_->summary_snapshot().counters, control_channel::LiveCounters{});
}

TEST_F(LiveRegistryTest, SummaryAndHelloListTheLiveAndTheGamesInPlay) {
  // Game 2 is put before game 1 on purpose, to show that the given order is kept and not sorted.
  registry_->set_connected_games({game(2), game(1)});
  registry_->set_roblox_sessions({{game(3), "rb"}});
  RegistrySummaryProvider provider(registry_, [] { return control_channel::ConfigVersions{{game(1), 4}}; }, "0.1.44153");
  EXPECT_FALSE(provider.hello().live.has_value());
  // Connected games come first, then the game known from its Roblox session. The list is filled
  // even when no live runs.
  EXPECT_EQ(provider.summary().game_ids, (std::vector<Uuid>{game(2), game(1), game(3)}));
  // Counters belong to a live, so without one they are absent and not zero.
  EXPECT_FALSE(provider.summary().counters.has_value());

  // Subscribed before the live begins, because beginning it already announces the connected games.
  auto games = registry_->subscribe_games();
  registry_->begin_live(live(1), "room", "host", false, kT0);
  auto session = registry_->start_game_session(game(1), GamePlatform::Web, std::nullopt);
  const control_channel::Hello hello = provider.hello();
  ASSERT_TRUE(hello.live.has_value());
  EXPECT_EQ(hello.agent_version, "0.1.44153");
  EXPECT_EQ(hello.live->started_at, "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(hello.live->game_session_id, session);
  EXPECT_EQ(hello.config_versions.at(game(1)), 4U);
  EXPECT_TRUE(provider.summary().counters.has_value());
  // The connected games when the live began, then the game that started a session.
  std::vector<Uuid> announced;
  while (auto item = games.try_recv()) announced.push_back(std::get<Uuid>(*item));
  // Game 1 appears twice, once as a connected game and once for its session. Game 3, known from
  // its Roblox session, is not announced.
  EXPECT_EQ(announced, (std::vector<Uuid>{game(2), game(1), game(1)}));
}

// Records what the provider tells the Roblox bridge, in call order.
class RecordingLivePort final : public RobloxLivePort {
 public:
  void set_hello_live(std::optional<Uuid> live_id) override { calls.push_back("hello " + text_of(live_id)); }
  void push_summary_live(std::optional<Uuid> live_id) override { calls.push_back("summary " + text_of(live_id)); }
  Lines calls;

 private:
  // Gives a missing live a visible word, so the expected list can tell "told about no live" from
  // "not told".
  static std::string text_of(const std::optional<Uuid>& id) { return id ? id->to_string() : "none"; }
};

TEST_F(LiveRegistryTest, EveryHelloAndSummaryBuiltTellsTheRobloxPortItsLiveInOrder) {
  auto slot = std::make_shared<RobloxLiveSlot>();
  RegistrySummaryProvider provider(registry_, {}, "0.1.44153", slot);
  static_cast<void>(provider.hello());  // an empty slot: nobody to tell
  auto port = std::make_shared<RecordingLivePort>();
  // The slot is filled after the provider was built, so the provider has to look into it on each
  // call and cannot keep what it found at first.
  slot->set(port);

  static_cast<void>(provider.hello());
  static_cast<void>(provider.summary());
  registry_->begin_live(live(1), "room", "host", false, kT0);
  static_cast<void>(provider.summary());
  // A second summary for the same live is told again. The port hears about each message, not about
  // each change of live.
  static_cast<void>(provider.summary());
  static_cast<void>(provider.hello());
  registry_->end_live(EndReason::UserStop, kT0 + 1);
  static_cast<void>(provider.summary());
  const std::string l1 = live(1).to_string();
  // Six calls for seven messages: the hello built while the slot was empty is not delivered later.
  EXPECT_EQ(port->calls, (Lines{"hello none", "summary none", "summary " + l1, "summary " + l1, "hello " + l1,
                                "summary none"}));
}

TEST_F(LiveRegistryTest, PendingReportsKeepTheirOrderAndTheNewestTenThousand) {
  std::vector<control_channel::OutboundMessage> reports;
  // The reports are numbered 0 to 10004, so the number at the front shows how many were dropped.
  for (int i = 0; i < 10'005; ++i) reports.emplace_back(control_channel::Pong{i});
  registry_->put_back(std::move(reports));
  auto pending = registry_->take_pending();
  ASSERT_EQ(pending.size(), kMaxPendingReports);
  // 10,005 reports are five over the limit. The oldest, 0 to 4, are dropped and 5 becomes the
  // first.
  EXPECT_EQ(std::get<control_channel::Pong>(pending.front()).ts, 5);
  // The five lost reports are logged as one entry, not as five.
  EXPECT_EQ(logs_.count("control.pending.dropped"), 1U);
  // Taking the reports also empties the list, so the same report is not handed out twice.
  EXPECT_TRUE(registry_->take_pending().empty());
}

TEST_F(LiveRegistryTest, ClockSkewKeepsOneRow) {
  auto none = async::block_on(runtime_, load_clock_skew(*database_));
  // An empty table is a successful read without a value, not an error.
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  for (const std::int64_t skew : {250, -40}) {
    auto saved = async::block_on(runtime_, save_clock_skew(*database_, skew, "2026-01-01T00:00:00Z"));
    ASSERT_TRUE(saved.has_value());
  }
  // The second save overwrites the first, so one row remains, with id 1 and the later value of
  // -40.
  EXPECT_EQ(rows("SELECT id, skew_ms, measured_at FROM clock_skew"), (Lines{"1 -40 2026-01-01T00:00:00Z"}));
  auto loaded = async::block_on(runtime_, load_clock_skew(*database_));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, -40);
}

}  // namespace
}  // namespace live_registry_test
}  // namespace qv::app::control
