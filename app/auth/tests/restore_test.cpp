// tests/restore_test.cpp - the start-up restore, its retries and the session keeper, on the virtual clock.
#include <gtest/gtest.h>

#include "auth/retry_delay.hpp"
#include "auth/session_keeper.hpp"
#include "fixture.hpp"

namespace qv::app::auth::testing {
namespace restore_test {
namespace {

using problems::ProblemKind;

// The tests set up what an earlier run left behind (a row, a stored token, both or neither),
// script the cloud's answer and call restore(). They then compare the state shown at once
// (cached_) with the state after the background work (tokens->session_state()). Delays of the
// restore pass through clock.advance().
class RestoreTest : public AuthFixture {
 protected:
  // A remembered session: the row of an earlier run, and optionally its stored refresh token.
  void remember(bool with_token) {
    // The sid s-0 and the login start one day back (86,400,000 ms) differ from what a renewal
    // brings (s-1, the present time), so a test can tell a kept value from a fresh one. The
    // refresh expiry lies a day ahead, so the row has not run out.
    SessionRecord row{.user_id = "u-1",
                      .email = "ana@example.com",
                      .sid = "s-0",
                      .roles = {"streamer"},
                      .must_change_password = false,
                      .logged_in_at_ms = kStartWallMs - 86'400'000,
                      .refresh_expires_at_ms = kStartWallMs + 86'400'000,
                      .email_verified = true};
    // ASSERT_TRUE returns from this helper alone: after a failed save the calling test goes on,
    // with the manager not rebuilt.
    ASSERT_TRUE(run(tokens->repository().save(row)).has_value());
    // The token goes straight into the store and not through the manager, so it can be found only
    // by a read of the store.
    if (with_token) store->put("refresh-0");
    // The rebuild comes last: the row was saved through the old manager, and the new one has to
    // find row and token by itself.
    restart();
  }

  // A new token manager over the same database and store, as after a restart.
  void restart(std::shared_ptr<CredentialStore> credentials = nullptr) {
    // create() runs while the old manager still exists; emplace then destroys that one and puts
    // the new one in its place. Database, store, problem center and event sink are passed on, so
    // what was persisted crosses the restart.
    tokens.emplace(TokenManager::create({.runtime = &runtime,
                                         .clock = &clock,
                                         .api = *api,
                                         .database = *database,
                                         .credentials = credentials ? credentials : store,
                                         .problems = problem_center,
                                         .events = sink}));
    // The sink is not emptied by a restart. This mark separates the events before it from those
    // that new_sessions() reports.
    sessions_before_ = sink->sessions().size();
  }

  // Returns the tail of the sink's list from the mark on: with 3 events recorded and a mark of 2
  // it returns one. The list may be empty, so a caller that uses back() needs at least one event
  // after the restart.
  [[nodiscard]] std::vector<json::Value> new_sessions() const {
    auto all = sink->sessions();
    return {all.begin() + static_cast<std::ptrdiff_t>(sessions_before_), all.end()};
  }

  // Runs the two start-up steps in order and waits for both. The first result is kept before the
  // second step can change the session. Tasks that the restore spawns, such as the retry, may
  // still run when this returns.
  void restore() {
    const SessionState cached = run(restore_cached_session(service()));
    cached_ = cached;
    run(restore_session_task(service()));
  }

  std::size_t sessions_before_ = 0;
  // The answer of the first step; a later renewal or logout does not change it.
  SessionState cached_;
};

// With neither row nor token the state stays logged out and no event tells the UI so. The keeper
// is started all the same: it does not depend on a session being there.
TEST_F(RestoreTest, FirstStartPublishesNothingAndStartsTheKeeper) {
  restore();
  EXPECT_EQ(cached_, SessionState::logged_out());
  EXPECT_TRUE(sink->sessions().empty());
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_EQ(spawned_names(), std::vector<std::string>{"auth-session-keeper"});
  EXPECT_TRUE(hooks->calls().empty());
}

TEST_F(RestoreTest, RememberedSessionIsShownAtOnceAndRenewedWithoutSecondEvent) {
  remember(true);
  SessionBody renewed;
  cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  restore();
  ASSERT_TRUE(cached_.published());
  // The login start comes from the row, one day before the virtual present, not from the time of
  // the restart.
  EXPECT_EQ(cached_.summary()->logged_in_at_ms, kStartWallMs - 86'400'000);
  ASSERT_EQ(new_sessions().size(), 1u);  // the renewal kept the remembered start
  // The body proves that the token came out of the store, since the new manager was never given
  // one.
  EXPECT_EQ(cloud.requests().at(0).body, R"({"refresh_token":"refresh-0"})");
  EXPECT_EQ(capture.count("auth.restore.cached"), 1u);
  EXPECT_EQ(capture.count("auth.restore.succeeded"), 1u);
  // Showing the cached session and renewing it count as one login: the hook runs once.
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"on_login"});
  // The row was rewritten with the renewed sid although no second event went out; the sid is not
  // part of the published state.
  EXPECT_EQ(stored_row()->sid, "s-1");
}

// A row alone cannot be renewed. The session is shown first and then ended: the row is deleted,
// and the cloud is not asked because there is no token to send.
TEST_F(RestoreTest, RememberedSessionWithoutStoredTokenEndsLoggedOut) {
  remember(false);
  restore();
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
  // The null reason marks an end that the cloud did not order; compare "session:stolen" in the
  // test of a session ended by the cloud. back() is used because the cached session may have been
  // published before.
  EXPECT_EQ(new_sessions().back(), json::Value({{"state", "logged_out"}, {"reason", nullptr}}));
  EXPECT_FALSE(stored_row().has_value());
  EXPECT_TRUE(hooks->calls().empty());
  EXPECT_TRUE(cloud.requests().empty());
}

// The reverse case: without a row the first step has nothing to show, but the renewal's answer
// names the user, so the session is built from it. No earlier start is known, so the login counts
// from now.
TEST_F(RestoreTest, StoredTokenWithoutRowLogsIn) {
  store->put("refresh-0");
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  restore();
  EXPECT_EQ(cached_, SessionState::logged_out());
  EXPECT_EQ(tokens->session_state().state_name(), "authenticated");
  EXPECT_EQ(tokens->session_state().summary()->logged_in_at_ms, kStartWallMs);
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"on_login"});
}

TEST_F(RestoreTest, SessionEndedByTheCloudIsCleared) {
  remember(true);
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_REFRESH_REUSED", {{"reason", "stolen"}}));
  restore();
  // The text reason in the error details is prefixed: "stolen" becomes "session:stolen".
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out("session:stolen"));
  EXPECT_TRUE(problem_active(ProblemKind::SessionExpired));
  EXPECT_EQ(capture.count("auth.restore.failed"), 1u);
  // The cached session was there for a moment, yet the hook must not run for a session that the
  // cloud refuses.
  EXPECT_TRUE(hooks->calls().empty());
}

// Holds a token for the first read only, as when another process deletes it right after.
class VanishingStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, platform::PlatformError> read() override {
    // The post-increment hands 0 to the first call, which gets the token; later calls see 1 or
    // more and get no token. This opens the gap between finding the token and reading it again for
    // the renewal.
    if (reads_++ == 0) return std::optional<std::string>("refresh-0");
    return std::nullopt;
  }
  // Storing and removing succeed without effect, so the logout that follows cannot fail on this
  // store.
  std::expected<void, platform::PlatformError> store(std::string_view) override { return {}; }
  std::expected<void, platform::PlatformError> remove() override { return {}; }

 private:
  // Atomic, so that even with reads from several threads exactly one call sees the 0.
  std::atomic<int> reads_{0};
};

TEST_F(RestoreTest, TokenGoneBeforeTheRenewalEndsLoggedOutWithoutLoginHook) {
  remember(false);
  // A second restart swaps in the vanishing store and sets the event mark anew. The row saved by
  // remember() stays in the database.
  restart(std::make_shared<VanishingStore>());
  restore();
  EXPECT_TRUE(cached_.published());
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
  EXPECT_EQ(new_sessions().back(), json::Value({{"state", "logged_out"}, {"reason", nullptr}}));
  EXPECT_FALSE(stored_row().has_value());
  // The missing token counts as a failed restore even though no request was sent.
  EXPECT_EQ(capture.count("auth.restore.failed"), 1u);
  EXPECT_TRUE(hooks->calls().empty());
  EXPECT_TRUE(cloud.requests().empty());
}

// A failed read is not the same as an absent token. Absence ends the session, as in the tests
// above; an error says nothing about the token, so the session stays and the restore is tried
// again.
TEST_F(RestoreTest, UnreadableStoreKeepsTheRememberedSessionAndRetries) {
  remember(true);
  store->fail_reads(true);
  restore();
  EXPECT_TRUE(tokens->session_state().published());
  EXPECT_TRUE(problem_active(ProblemKind::KeyringUnavailable));
  EXPECT_EQ(capture.count("auth.keyring.unavailable"), 1u);
  // The login hook runs for the kept session without waiting for a renewal to succeed.
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"on_login"});
  EXPECT_EQ(spawned_names(), (std::vector<std::string>{"auth-restore-retry", "auth-session-keeper"}));

  // The retry has to be asleep before the clock moves. If the clock advanced first, the delay
  // would be counted from the later time and the wake-up below would not come.
  ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
  // Store and cloud are put in order before the advance, because the advance wakes the retry at
  // once.
  store->fail_reads(false);
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  clock.advance(1'000);
  ASSERT_TRUE(cloud.wait_for_requests(1));
  // The arrival of the request does not mean that its answer has been handled, so the end of the
  // problem is polled for.
  ASSERT_TRUE(eventually([&] { return !problem_active(ProblemKind::KeyringUnavailable); }));
}

TEST_F(RestoreTest, UnreachableCloudKeepsTheSessionAndRetriesWithBackoff) {
  remember(true);
  cloud.on("POST", "/v1/auth/refresh").reply(503, error_body("COMMON_UNAVAILABLE"));
  restore();
  EXPECT_TRUE(tokens->session_state().published());
  EXPECT_EQ(capture.count("auth.restore.deferred"), 1u);
  EXPECT_EQ(hooks->calls(), std::vector<std::string>{"on_login"});

  // With the fraction 0.5 the retries come 1, 2, 4, 8, 16, 30 and 30 s apart.
  std::int64_t mono = clock.mono_ms();
  // The request sent by restore() itself is the first, so the retries count on from 1.
  std::size_t sent = 1;
  // The gaps double from 1,000 ms up to 16,000; the next would be 32,000 and is held at 30,000.
  // The second 30,000 shows that the delay stays there.
  for (const std::int64_t gap_ms : {1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000}) {
    SCOPED_TRACE(gap_ms);
    ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
    // The deadline is compared with a sum kept by the test, so an error in one gap cannot hide in
    // the next.
    ASSERT_EQ(clock.next_deadline_ms(), mono + gap_ms);
    // Stops one millisecond short to show that nothing is sent early. For the first gap that is
    // 999 ms with still 1 request, then 1 ms more and the second request.
    clock.advance(gap_ms - 1);
    EXPECT_EQ(requests_to("/v1/auth/refresh"), sent);
    clock.advance(1);
    mono += gap_ms;
    ++sent;
    ASSERT_TRUE(cloud.wait_for_requests(sent));
  }
  EXPECT_TRUE(tokens->session_state().published());

  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
  // The delay is still at its upper limit, so the eighth retry comes after another 30 s.
  clock.advance(30'000);
  // Both conditions are needed: no sleeper alone is also true while the request is under way, and
  // the new sid alone does not show that the retry loop has ended.
  ASSERT_TRUE(eventually([&] { return clock.sleepers() == 0 && stored_row()->sid == "s-1"; }));
}

// Without a row no session has been shown that would have to be kept, so an unreachable cloud
// leaves the state logged out and no retry task is spawned.
TEST_F(RestoreTest, UnreachableCloudWithoutRowSchedulesNothing) {
  store->put("refresh-0");
  cloud.on("POST", "/v1/auth/refresh").reply(503, error_body("COMMON_UNAVAILABLE"));
  restore();
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
  EXPECT_EQ(spawned_names(), std::vector<std::string>{"auth-session-keeper"});
  EXPECT_TRUE(hooks->calls().empty());
}

TEST_F(RestoreTest, LogoutDuringRetryEndsTheRetry) {
  remember(true);
  cloud.on("POST", "/v1/auth/refresh").reply(503, error_body("COMMON_UNAVAILABLE"));
  restore();
  ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
  // The logout comes while the retry sleeps; the retry finds out when it wakes.
  run(tokens->clear(std::nullopt));
  // Both counts are taken after clear(), so its own event and delete are not mistaken for those of
  // the retry.
  const std::size_t events = sink->sessions().size();
  const std::size_t removes = store->removes();
  clock.advance(1'000);
  // The retry finds no token, clears once more (one more delete of the item) and ends.
  ASSERT_TRUE(eventually([&] { return store->removes() == removes + 1; }));
  EXPECT_EQ(clock.sleepers(), 0u);
  // The single request is the one from restore(); the woken retry had no token to send.
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  // The second clear meets a state that is already logged out and so publishes nothing.
  EXPECT_EQ(sink->sessions().size(), events);
}

TEST(RetryDelay, Table) {
  struct Case {
    std::uint32_t attempt;
    double fraction;
    std::int64_t ms;
  };
  // The edges: attempt 0 counts like attempt 1, a huge attempt must not overflow, and fractions
  // outside 0 to 1 are clamped (-3.0 acts as 0, 9.0 as 1). The spread is applied after the limit,
  // so 36,000 is possible.
  for (const Case c : {Case{0, 0.5, 1'000}, Case{1, 0.5, 1'000}, Case{1, 0.0, 800}, Case{1, 1.0, 1'200},
                       Case{3, 1.0, 4'800}, Case{3, 0.0, 3'200}, Case{6, 0.0, 24'000}, Case{7, 0.5, 30'000},
                       Case{4'000'000'000u, 1.0, 36'000}, Case{2, -3.0, 1'600}, Case{2, 9.0, 2'400}}) {
    EXPECT_EQ(retry_delay(c.attempt, c.fraction), c.ms) << c.attempt << " " << c.fraction;
  }
}

// Runs the keeper loop directly, without a restore. next_tick_in_ms() also serves as a barrier:
// once the keeper sleeps again, the work of its tick is done and the counters can be read.
class KeeperTest : public AuthFixture {
 protected:
  // The keeper looks at the session before its first sleep, so session, clock and scripted answer
  // must be ready before this call wherever the first look matters.
  void start_keeper() { runtime.spawn(session_keeper_loop(service()), "keeper"); }

  // Waits for the keeper to sleep again and answers when its next tick is due, from now.
  std::int64_t next_tick_in_ms() {
    EXPECT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
    // Without a sleeper the -1 makes the result negative, which matches no expected delay.
    return clock.next_deadline_ms().value_or(-1) - clock.mono_ms();
  }
};

TEST_F(KeeperTest, IdlesWhileLoggedOut) {
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 0 + 60'000);
  clock.advance(60'000);
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(KeeperTest, RenewsAtTheMarginAndNotBefore) {
  install();
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  // Moves to 719,999 ms of the token's 900,000, so that the ticks fall on 180,001, 120,001 and
  // 60,001 ms left. The middle one misses the margin of 120,000 by a single millisecond.
  clock.advance(900'000 - 120'001 - 60'000);
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);  // 180001 ms left
  clock.advance(60'000);                             // 120001 ms left
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);
  clock.advance(60'000);  // 60001 ms left at this tick
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_EQ(capture.count("auth.keeper.refreshed"), 1u);
}

// The margin is inclusive: with exactly 120,000 ms left the keeper renews on its first look,
// before it has slept at all.
TEST_F(KeeperTest, RenewsWithExactlyTheMarginLeft) {
  install();
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  clock.advance(900'000 - 120'000);
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
}

TEST_F(KeeperTest, TransientFailureBringsTheNextTickForward) {
  struct Case {
    unsigned status;
    std::int64_t next_ms;
  };
  // Server errors (5xx) shorten the wait to 15 s, while 400 and 429 keep the usual 60 s. In all
  // four cases the renewal is logged as deferred and the session stays.
  for (const Case c : {Case{503, 15'000}, Case{500, 15'000}, Case{400, 60'000}, Case{429, 60'000}}) {
    SCOPED_TRACE(c.status);
    install();
    clock.advance(900'000);
    cloud.on("POST", "/v1/auth/refresh").reply(c.status, error_body("SOME_CODE"));
    // The capture keeps counting across the cases, so the check below is made against this earlier
    // count.
    const std::size_t deferred = capture.count("auth.keeper.deferred");
    async::TaskHandle keeper = runtime.spawn(session_keeper_loop(service()), "keeper");
    EXPECT_EQ(next_tick_in_ms(), c.next_ms);
    EXPECT_EQ(capture.count("auth.keeper.deferred"), deferred + 1);
    EXPECT_TRUE(tokens->session_state().published());
    // The keeper has to be gone before the next case starts its own. Two sleepers would break the
    // wait for exactly one in next_tick_in_ms().
    keeper.abort();
    ASSERT_TRUE(eventually([&] { return keeper.done(); }));
  }
}

TEST_F(KeeperTest, NetworkFailureRetriesAfterFifteenSeconds) {
  auto dead = platform::http::ApiClient::create(runtime, {.base_url = "http://127.0.0.1:1", .agent_version = "0"});
  ASSERT_TRUE(dead.has_value());
  // The manager is replaced before install(), because the session goes into whichever manager is
  // current. The request then fails without any HTTP status and is treated like a 5xx.
  tokens.emplace(TokenManager::create({.runtime = &runtime,
                                       .clock = &clock,
                                       .api = *dead,
                                       .database = *database,
                                       .credentials = store,
                                       .problems = problem_center,
                                       .events = sink}));
  install();
  clock.advance(900'000);
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 15'000);
}

TEST_F(KeeperTest, EndedSessionLeavesTheKeeperIdling) {
  install();
  clock.advance(900'000);
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_TOKEN_INVALID"));
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out("AUTH_TOKEN_INVALID"));
  EXPECT_EQ(capture.count("auth.keeper.session_ended"), 1u);
  // A further tick after the end sends nothing: the count of requests stays at 1.
  clock.advance(60'000);
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
}

TEST_F(KeeperTest, WakeAfterSleepIsLoggedAndRenewsWhenDue) {
  install();
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  start_keeper();
  // This first pass gives the keeper the clock readings with which it compares those of the next
  // tick.
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  // The computer sleeps for an hour: the wall clock jumps, the monotonic clock stands still.
  clock.set_wall(clock.now_ms() + 3'600'000);
  clock.advance(60'000);
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(capture.count("auth.keeper.resumed"), 1u);
  ASSERT_EQ(capture.count("auth.keeper.refreshed"), 1u);
  // The field ties the renewal to the wake, so it is not just a renewal that happened to be due.
  EXPECT_EQ(capture.sink().events_with_key("auth.keeper.refreshed")[0].field("resumed"), log::FieldValue(true));
  clock.advance(60'000);
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  // One jump is reported once; the next tick measures from the new readings.
  EXPECT_EQ(capture.count("auth.keeper.resumed"), 1u);
}

TEST_F(KeeperTest, WallClockSetBackIsNoWake) {
  install();
  start_keeper();
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  // Only a wall clock that runs ahead of the monotonic clock counts as a wake. Here it falls an
  // hour behind.
  clock.set_wall(clock.now_ms() - 3'600'000);
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  clock.advance(60'000);
  EXPECT_EQ(next_tick_in_ms(), 60'000);
  EXPECT_EQ(capture.count("auth.keeper.resumed"), 0u);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);  // the negative age counts as expired
}

}  // namespace
}  // namespace restore_test
}  // namespace qv::app::auth::testing
