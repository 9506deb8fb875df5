// tests/uplink_test.cpp - queueing, the workers' answers and waits, pauses, lives and sessions.
#include "qv/roblox_uplink/uplink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uplink_harness.hpp"

namespace qv::roblox_uplink {
namespace uplink_test {
namespace {

using testing::Harness;
using testing::kGameA;
using testing::kGameB;
using testing::kLive;
using testing::kNextLive;

// Drives the uplink through whole scenarios and checks its snapshot, the stored rows, the posts
// and the log together. Pushed events are queued per game, and the worker of each game sends them
// as batches and acts on the answer: delete, wait, or pause. Unless a test scripts an answer, a
// post succeeds, so a script covers only the first posts and the rest drain the queue. Game A's
// worker takes the first scripted answer when both games are sending. Waits are jittered, so they
// are checked as ranges where the jitter applies.
std::string game_text(std::string_view game) { return std::string(game); }

TEST(Uplink, EventsOfTheCurrentLiveAreSentOnlyOnceItIsConfirmed) {
  Harness h;
  h.run(h.uplink->set_live(std::string(kLive)));
  h.run(h.uplink->apply_sessions({{game_text(kGameA), "s1"}, {game_text(kGameB), "s2"}}, true));
  // The live is current but not confirmed, so this event is stored for both games and held back.
  h.push("e1");
  // Neither a test event nor one of another live is queued, as the two lists below show.
  h.push("e-test", kLive, true);
  h.push("e-other", kNextLive);
  EXPECT_EQ(h.store->queued(kGameA), (std::vector<std::string>{"e1"}));
  EXPECT_EQ(h.store->queued(kGameB), (std::vector<std::string>{"e1"}));
  EXPECT_TRUE(h.transport->posts.empty());

  h.uplink->confirm_live(std::string(kNextLive));  // another live confirms nothing
  // Waking the workers rules out that they were merely asleep: the missing confirmation is what
  // holds the events.
  h.uplink->wake_all();
  h.loop.run();
  EXPECT_TRUE(h.transport->posts.empty());

  h.uplink->confirm_live(std::string(kLive));
  h.uplink->wake_all();
  h.loop.run();
  ASSERT_EQ(h.transport->posts.size(), 2U);
  // The stored event carries its game and lists every object's keys in order.
  EXPECT_EQ(h.transport->posts[0].body,
            R"({"game_id":"00000000-0000-7000-8000-00000000000a","live_id":"00000000-0000-7000-8000-000000000001",)"
            R"("events":[{"comment":{"text":"hola"},"game_id":"00000000-0000-7000-8000-00000000000a","id":"e1",)"
            R"("live_id":"00000000-0000-7000-8000-000000000001","room_id":"7","test":false,)"
            R"("ts":"2026-01-01T00:00:00.000Z","type":"comment","v":1}]})");
  EXPECT_EQ(h.transport->posts[0].token, "token-1");
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  EXPECT_TRUE(h.store->queued(kGameB).empty());
}

TEST(Uplink, PendingLivesAreConfirmedInTheOrderTheyWereReported) {
  Harness h;
  h.run(h.uplink->set_live(std::string(kLive)));
  // An empty report still takes a place in the queue. The first confirm_pending uses it up and
  // confirms nothing, and the second reaches the live.
  h.uplink->note_pending_live(std::nullopt);
  h.uplink->note_pending_live(std::string(kLive));
  h.uplink->confirm_pending();
  EXPECT_FALSE(h.uplink->snapshot().live_confirmed);
  h.uplink->confirm_pending();
  EXPECT_TRUE(h.uplink->snapshot().live_confirmed);

  // Changing the live withdraws the confirmation, so the new one has to earn its own.
  h.run(h.uplink->set_live(std::string(kNextLive)));
  EXPECT_FALSE(h.uplink->snapshot().live_confirmed);
  h.uplink->note_pending_live(std::string(kNextLive));
  h.uplink->confirm_live(std::nullopt);  // a hello empties the queue
  // Nothing is left to take, so the live noted above stays unconfirmed.
  h.uplink->confirm_pending();
  EXPECT_FALSE(h.uplink->snapshot().live_confirmed);
}

// One answer to a batch of game A while game B is paired too.
struct AnswerCase {
  const char* name;
  std::uint16_t status;
  std::string body;
  UplinkState state_a;
  UplinkState state_b;
  // Tells whether game A's row outlives the answer. Waiting and refused batches keep it;
  // delivered, dropped and inactive ones lose it.
  bool a_queue_kept;
  std::optional<std::int64_t> wait_ms;  // the worker's wait, none when it does not wait
  // Counts failed tries in a row. An obeyed rate limit leaves it at 0, though the worker does
  // wait.
  std::uint32_t attempt;
  std::string last_code;
  // An empty text skips the log check.
  const char* logged;
};

// Status alone does not decide: a 403 pauses one game and drops its queue when the code is
// GAME_NOT_VISIBLE, but any other 403 here pauses both games and keeps their rows. A 404 or 409
// pauses just the game, and a 400 drops the batch while the game stays active.
TEST(Uplink, EachAnswerIsActedOnByItsClass) {
  const std::string not_visible = R"({"error":{"code":"GAME_NOT_VISIBLE"}})";
  // For a 429 the code decides how the delay is used. Under RATE_LIMITED 45000 is obeyed in full,
  // 0 is raised to about 1000, and the huge value is cut to 600000, all without counting a try.
  // Under another code the same 45000 is cut to 30000 and counts as one. RATE_LIMITED without a
  // delay is treated like a plain slow down: 2000 and one try.
  const std::vector<AnswerCase> cases{
      {"delivered", 200, "{}", UplinkState::Active, UplinkState::Active, false, std::nullopt, 0, "", ""},
      {"dropped", 400, R"({"error":{"code":"BAD_EVENT"}})", UplinkState::Active, UplinkState::Active, false,
       std::nullopt, 0, "BAD_EVENT", "roblox_uplink.request_dropped"},
      {"not visible", 403, not_visible, UplinkState::PausedInactive, UplinkState::Active, false, std::nullopt, 0,
       "GAME_NOT_VISIBLE", "roblox_uplink.game_paused"},
      {"forbidden", 403, R"({"error":{"code":"AGENT_FORBIDDEN"}})", UplinkState::PausedForbidden,
       UplinkState::PausedForbidden, true, std::nullopt, 0, "AGENT_FORBIDDEN", "roblox_uplink.all_paused"},
      {"forbidden without a body", 403, "", UplinkState::PausedForbidden, UplinkState::PausedForbidden, true,
       std::nullopt, 0, "", "roblox_uplink.all_paused"},
      {"session gone", 404, "", UplinkState::PausedInactive, UplinkState::Active, false, std::nullopt, 0, "",
       "roblox_uplink.game_paused"},
      {"conflict", 409, "", UplinkState::PausedInactive, UplinkState::Active, false, std::nullopt, 0, "",
       "roblox_uplink.game_paused"},
      {"timeout", 408, "", UplinkState::Active, UplinkState::Active, true, 1000, 1, "", "roblox_uplink.retry"},
      {"too early", 425, "", UplinkState::Active, UplinkState::Active, true, 1000, 1, "", "roblox_uplink.retry"},
      {"server error", 503, "<html>", UplinkState::Active, UplinkState::Active, true, 1000, 1, "",
       "roblox_uplink.retry"},
      {"redirect", 302, "", UplinkState::Active, UplinkState::Active, true, 1000, 1, "", "roblox_uplink.retry"},
      {"slow down", 429, "", UplinkState::Active, UplinkState::Active, true, 2000, 1, "", "roblox_uplink.retry"},
      {"slow down with a delay", 429, R"({"error":{"code":"BUSY","retry_after_ms":45000}})", UplinkState::Active,
       UplinkState::Active, true, 30000, 1, "BUSY", "roblox_uplink.retry"},
      {"rate limited", 429, R"({"error":{"code":"RATE_LIMITED","retry_after_ms":45000}})", UplinkState::Active,
       UplinkState::Active, true, 45000, 0, "RATE_LIMITED", "roblox_uplink.retry"},
      {"rate limited now", 429, R"({"error":{"code":"RATE_LIMITED","retry_after_ms":0}})", UplinkState::Active,
       UplinkState::Active, true, 1000, 0, "RATE_LIMITED", "roblox_uplink.retry"},
      {"rate limited for ever", 429, R"({"error":{"code":"RATE_LIMITED","retry_after_ms":18446744073709551615}})",
       UplinkState::Active, UplinkState::Active, true, 600000, 0, "RATE_LIMITED", "roblox_uplink.retry"},
      {"rate limited without a delay", 429, R"({"error":{"code":"RATE_LIMITED"}})", UplinkState::Active,
       UplinkState::Active, true, 2000, 1, "RATE_LIMITED", "roblox_uplink.retry"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.start_live({kGameB});
    // Game A is added after game B, so its place at the front does not come from the order of
    // pairing.
    h.run(h.uplink->apply_sessions({{game_text(kGameA), "s-a"}}, false));
    // One scripted answer only: game A uses it, and game B, if it posts, gets the default 200.
    h.transport->answer(c.status, c.body);
    h.push("e1");  // game A's worker posts first: A sorts before B
    // Once every game is refused, B does not post either.
    ASSERT_EQ(h.transport->posts.size(), c.state_b == UplinkState::Active ? 2U : 1U);
    EXPECT_EQ(h.game(kGameA)->state, c.state_a);
    EXPECT_EQ(h.game(kGameB)->state, c.state_b);
    EXPECT_EQ(h.store->queued(kGameA).size(), c.a_queue_kept ? 1U : 0U);
    // Game B's row is gone because it was delivered, or still there because the refusal stopped it
    // before it posted.
    EXPECT_EQ(h.store->queued(kGameB).size(), c.state_b == UplinkState::Active ? 0U : 1U);
    // Short waits carry jitter of a fifth either way, so 1000 may be 800 to 1200. The others, and
    // the absence of a wait, must match exactly. An empty optional compares below any number, so a
    // missing wait fails the lower bound.
    if (c.wait_ms && *c.wait_ms < 2000) {
      EXPECT_GE(h.waiting_ms(), *c.wait_ms * 8 / 10);
      EXPECT_LE(h.waiting_ms(), *c.wait_ms * 12 / 10);
    } else {
      EXPECT_EQ(h.waiting_ms(), c.wait_ms);
    }
    EXPECT_EQ(h.game(kGameA)->attempt, c.attempt);
    EXPECT_EQ(h.game(kGameA)->last_code, c.last_code);
    if (*c.logged != '\0') {
      EXPECT_EQ(h.logs.count(c.logged), 1U);
    }
    // The saved state rows follow memory.
    EXPECT_EQ(h.store->count("SELECT COUNT(*) FROM roblox_outbox_state WHERE state = 'active'"),
              (c.state_a == UplinkState::Active ? 1 : 0) + (c.state_b == UplinkState::Active ? 1 : 0));
  }
}

TEST(Uplink, AWaitingBatchIsResentAsItWasUntilItIsTaken) {
  Harness h;
  h.start_live({kGameA});
  // Six failures mean that the first batch is posted seven times, the last try getting the default
  // 200.
  for (int i = 0; i < 6; ++i) h.transport->answer(500);
  h.push("e1");
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(h.waiting_ms());
    waits.push_back(*h.waiting_ms());
    h.push("later-" + std::to_string(i));  // queued meanwhile, not added to the kept batch
    // The wait is read again after the push, and the sleep is passed in full; the new event did
    // not cut it short.
    h.advance(*h.waiting_ms());
  }
  // The step doubles until 32000 would pass the limit and becomes 30000.
  const std::vector<std::int64_t> steps{1000, 2000, 4000, 8000, 16000, 30000};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GE(waits[i], steps[i] * 8 / 10) << i;
    // Jitter may not exceed the limit either: the last wait lies between 24000 and 30000, not up
    // to 36000.
    EXPECT_LE(waits[i], std::min<std::int64_t>(steps[i] * 12 / 10, 30000)) << i;
  }
  ASSERT_EQ(h.transport->posts.size(), 8U);  // seven tries of the first batch, then the rest
  for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(h.transport->posts[i].body, h.transport->posts[0].body);
  EXPECT_NE(h.transport->posts[0].body.find("\"e1\""), std::string::npos);
  EXPECT_EQ(h.transport->posts[0].body.find("later-"), std::string::npos);
  // The eighth post carries what was queued during the waits, up to the last event.
  EXPECT_NE(h.transport->posts[7].body.find("later-5"), std::string::npos);
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  // Success resets the count, so a later failure starts again from the shortest wait.
  EXPECT_EQ(h.game(kGameA)->attempt, 0U);
  EXPECT_FALSE(h.waiting_ms());
}

TEST(Uplink, SlowDownWaitsAtLeastTheDefaultDelay) {
  Harness h;
  h.start_live({kGameA});
  for (int i = 0; i < 4; ++i) h.transport->answer(429);
  h.push("e1");
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 4; ++i) {
    // A missing wait becomes -1, which fails every check below.
    waits.push_back(h.waiting_ms().value_or(-1));
    h.advance(waits.back());
  }
  EXPECT_EQ(waits[0], 2000);
  // The ranges fit backoff steps with a floor of 2000. A step of 1000 gives 800 to 1200 and is
  // raised to 2000; the next, 1600 to 2400, is cut off below at 2000; the one after, 3200 to 4800,
  // is already above the floor.
  EXPECT_EQ(waits[1], 2000);
  EXPECT_GE(waits[2], 2000);
  EXPECT_LE(waits[2], 2400);
  EXPECT_GE(waits[3], 3200);
  EXPECT_LE(waits[3], 4800);
}

TEST(Uplink, AnExpiredTokenIsRefreshedOncePerSend) {
  Harness h;
  h.start_live({kGameA});
  h.transport->answer(401);
  h.transport->answer(200, R"({"mailbox":{"pending_events":1,"pending_bytes":90,"ack":"5-1"}})");
  h.push("e1");
  // Both posts belong to one push: the 401 leads to a refresh and an immediate second try, with no
  // wait between them.
  ASSERT_EQ(h.transport->posts.size(), 2U);
  EXPECT_EQ(h.transport->posts[1].token, "token-2");
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  EXPECT_EQ(h.game(kGameA)->mailbox, (Mailbox{1, 90, "5-1"}));

  // The second 401 follows a fresh token, so the send gives up and backs off. Refreshes reach 2 in
  // total, one for each push, which rules out an endless refresh loop.
  h.transport->answer(401);
  h.transport->answer(401);
  h.push("e2");
  ASSERT_EQ(h.transport->posts.size(), 4U);
  EXPECT_EQ(h.tokens->refreshes, 2);
  EXPECT_EQ(h.game(kGameA)->attempt, 1U);
  EXPECT_GE(h.waiting_ms(), 800);
  EXPECT_LE(h.waiting_ms(), 1200);
  // A later answer that is no mailbox report keeps the last report.
  h.advance(*h.waiting_ms());
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  EXPECT_EQ(h.game(kGameA)->mailbox, (Mailbox{1, 90, "5-1"}));
}

TEST(Uplink, NoTokenNoAnswerAndAFailedRefreshAreRetries) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*set_up)(Harness&);
    const char* logged;
    // Signed out means 0 posts, as the token is fetched before anything is sent.
    std::size_t posts;
  };
  const std::vector<Case> cases{
      {"signed out", [](Harness& h) { h.tokens->signed_in = false; }, "roblox_uplink.token_unavailable", 0},
      {"no answer", [](Harness& h) { h.transport->fail("Couldn't connect to server"); }, "roblox_uplink.network_error",
       1},
      {"refresh fails",
       [](Harness& h) {
         h.tokens->refresh_works = false;
         h.transport->answer(401);
       },
       "roblox_uplink.token_unavailable", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.start_live({kGameA});
    c.set_up(h);
    h.push("e1");
    EXPECT_EQ(h.transport->posts.size(), c.posts);
    EXPECT_EQ(h.logs.count(c.logged), 1U);
    // The specific cause and the retry are logged separately, once each.
    EXPECT_EQ(h.logs.count("roblox_uplink.retry"), 1U);
    EXPECT_EQ(h.store->queued(kGameA).size(), 1U);
    EXPECT_EQ(h.game(kGameA)->attempt, 1U);
    // With the causes removed and the script used up, the next try succeeds and empties the queue.
    h.tokens->signed_in = true;
    h.tokens->refresh_works = true;
    h.advance(*h.waiting_ms());
    EXPECT_TRUE(h.store->queued(kGameA).empty());
  }
}

TEST(Uplink, AnEndedLiveIsNeverSentAgainAndItsRowsGo) {
  Harness h;
  h.start_live({kGameA});
  h.transport->answer(503);
  h.push("e1");
  ASSERT_EQ(h.transport->posts.size(), 1U);
  // Kept for later: once the live is cleared, this is the moment when the old batch would have
  // been sent again.
  const std::int64_t wait = *h.waiting_ms();

  h.run(h.uplink->clear_live(std::string(kLive)));
  EXPECT_EQ(h.uplink->snapshot().live_id, std::nullopt);
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  h.run(h.uplink->set_live(std::string(kNextLive)));
  h.uplink->confirm_live(std::string(kNextLive));
  // The old wait runs out under a new, confirmed live. The post count stays at 1, so the batch
  // held in memory was dropped along with its rows.
  h.advance(wait);
  EXPECT_EQ(h.transport->posts.size(), 1U);

  h.push("e1", kNextLive);  // the same event id in the next live is a new event
  ASSERT_EQ(h.transport->posts.size(), 2U);
  EXPECT_NE(h.transport->posts[1].body.find(std::string(kNextLive)), std::string::npos);
}

TEST(Uplink, ClearingAnotherLiveKeepsTheCurrentOne) {
  Harness h;
  h.start_live({kGameA});
  h.run(h.uplink->push_event(testing::live_event("e1")));
  // Written straight to the store, because push_event does not queue an event of a live that is
  // not current.
  h.store->put(kGameA, kNextLive, "stale", "{}");
  h.run(h.uplink->clear_live(std::string(kNextLive)));
  EXPECT_EQ(h.uplink->snapshot().live_id, std::string(kLive));
  EXPECT_TRUE(h.uplink->snapshot().live_confirmed);
  // The event e1 was already delivered when pushed, so the stale row was the only one left to
  // clear.
  EXPECT_TRUE(h.store->queued(kGameA).empty());
}

TEST(Uplink, SessionListsResumeGamesAsTheirPauseAllows) {
  Harness h;
  h.start_live({kGameA, kGameB});
  h.transport->answer(403, R"({"error":{"code":"GAME_NOT_VISIBLE"}})");
  h.push("e1");
  EXPECT_EQ(h.game(kGameA)->state, UplinkState::PausedInactive);
  // Game A is paused, so game B's worker takes this answer. A bare 403 refuses every game, which
  // also moves game A from inactive to forbidden.
  h.transport->answer(403);
  h.push("e2");
  EXPECT_EQ(h.game(kGameA)->state, UplinkState::PausedForbidden);
  EXPECT_EQ(h.game(kGameB)->state, UplinkState::PausedForbidden);

  // A started session of the same game without resuming keeps a refusal.
  h.run(h.uplink->apply_sessions({{game_text(kGameB), "s-b"}}, false));
  EXPECT_EQ(h.game(kGameB)->state, UplinkState::PausedForbidden);
  h.run(h.uplink->apply_sessions({{game_text(kGameB), "s-b2"}}, false));
  EXPECT_EQ(h.game(kGameB)->state, UplinkState::Active);
  EXPECT_EQ(h.game(kGameB)->session_id, "s-b2");
  // An empty list with the flag set wakes the remaining paused game. Games missing from the list
  // stay paired.
  h.run(h.uplink->apply_sessions({}, true));
  EXPECT_EQ(h.game(kGameA)->state, UplinkState::Active);
  // Game B's queued event went out once it was active again.
  EXPECT_TRUE(h.store->queued(kGameB).empty());
  // Two rows show that game A and game B were both saved as active. The time equals the harness
  // start, since this test never advances the clock.
  EXPECT_EQ(h.store->count("SELECT COUNT(*) FROM roblox_outbox_state WHERE state = 'active' AND "
                           "next_attempt_at_ms = 0 AND updated_at_ms = 1767225600000"),
            2);
}

TEST(Uplink, AnEndedSessionStopsItsWorkerAndDropsItsQueue) {
  Harness h;
  h.start_live({kGameA, kGameB});
  // One failure for each game puts both workers to sleep on the clock.
  h.transport->answer(503);
  h.transport->answer(503);
  h.push("e1");
  ASSERT_EQ(h.clock.sleepers(), 2U);

  // The game matches but the session does not, so a late end of some other session leaves the game
  // paired.
  h.run(h.uplink->session_ended(game_text(kGameA), "not-its-session"));
  EXPECT_TRUE(h.game(kGameA));
  h.run(h.uplink->session_ended(game_text(kGameA), "s-a"));
  EXPECT_FALSE(h.game(kGameA));
  EXPECT_TRUE(h.store->queued(kGameA).empty());
  EXPECT_EQ(h.store->queued(kGameB).size(), 1U);
  EXPECT_EQ(h.store->count("SELECT COUNT(*) FROM roblox_outbox_state"), 1);
  // The stopped worker must also leave the clock. Otherwise its sleep would count as a waiting
  // batch.
  EXPECT_EQ(h.clock.sleepers(), 1U);
  EXPECT_TRUE(h.workers[0].aborted());

  // Releasing the uplink stops the other worker too.
  h.uplink.reset();
  // Releasing only asks the worker to stop; it finishes when the loop runs.
  h.loop.run();
  EXPECT_EQ(h.clock.sleepers(), 0U);
  EXPECT_TRUE(h.workers[1].done());
}

TEST(Uplink, StoreFailuresAreLoggedAndTheWorkerBacksOff) {
  Harness h;
  h.start_live({kGameA});
  // Set after start_live, so that the pairing and the live are already in place when the store
  // begins to fail.
  h.store->gone = true;
  h.push("e1");
  EXPECT_EQ(h.logs.count("roblox_uplink.db_failed"), 1U);
  // The failed insert did not start a read, so the worker is woken by hand to meet the same
  // failure on its own side.
  h.uplink->wake_all();
  h.loop.run();
  EXPECT_EQ(h.logs.count("roblox_uplink.queue_read_failed"), 1U);
  EXPECT_GE(h.waiting_ms(), 800);
  EXPECT_LE(h.waiting_ms(), 1200);
  EXPECT_TRUE(h.transport->posts.empty());
  h.store->gone = false;
  // Stored while the worker is backing off, and sent when the wait ends.
  h.push("e2");
  h.advance(*h.waiting_ms());
  ASSERT_EQ(h.transport->posts.size(), 1U);
  // The event e1 was never written and is not kept for another insert, so a push that meets a
  // failing store loses its event.
  EXPECT_EQ(h.transport->posts[0].body.find("\"e1\""), std::string::npos);
}

}  // namespace
}  // namespace uplink_test
}  // namespace qv::roblox_uplink
