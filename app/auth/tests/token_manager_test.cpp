// tests/token_manager_test.cpp - reuse margins, renewal, session end, 426 memory and the store.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qv::app::auth::testing {
namespace token_manager_test {
namespace {

using platform::AuthError;
using problems::ProblemKind;

// Covers the two ways to ask for a token: access() goes by the time left until expiry,
// after_expired() by the age of the last renewal.
class TokenManagerTest : public AuthFixture {
 protected:
  std::expected<std::string, AuthError> access() { return run(tokens->access_token()); }
  std::expected<std::string, AuthError> after_expired() { return run(tokens->refresh_after_expired()); }

  // A renewal answer with its own tokens.
  void script_refresh(const std::string& access, const std::string& refresh = "refresh-2") {
    // The default "refresh-2" differs from the "refresh-1" of an installed session, so a test can
    // see whether the stored token was replaced.
    SessionBody body;
    body.access_token = access;
    body.refresh_token = refresh;
    cloud.on("POST", "/v1/auth/refresh").reply(200, body.json());
  }
};

TEST_F(TokenManagerTest, AccessTokenIsReusedOnlyWithMoreThanThirtySecondsLeft) {
  struct Case {
    std::int64_t left_ms;
    bool renews;
  };
  // The limit itself already renews: 30,001 ms left reuses the token, 30,000 does not.
  for (const Case c : {Case{30'001, false}, Case{30'000, true}, Case{1, true}}) {
    SCOPED_TRACE(c.left_ms);
    SessionBody first;
    first.access_token = "old";
    install(first);
    // install() starts a new lifetime of 900,000 ms in each case. Advancing by 869,999 leaves
    // 30,001.
    clock.advance(900'000 - c.left_ms);
    script_refresh("new");
    // Requests add up over the cases, so the difference is checked and not the total.
    const std::size_t before = requests_to("/v1/auth/refresh");
    auto token = access();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, c.renews ? "new" : "old");
    EXPECT_EQ(requests_to("/v1/auth/refresh") - before, c.renews ? 1u : 0u);
  }
}

TEST_F(TokenManagerTest, RefreshSendsTheStoredTokenWithoutAuthorization) {
  // The token lies only in the store and no session is installed, so the manager has to read it
  // from there.
  store->put("stored-refresh");
  script_refresh("new");
  ASSERT_EQ(access().value_or(""), "new");
  const auto sent = cloud.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"stored-refresh"})");
  // The refresh token in the body is the proof; no access token exists yet that could be sent.
  EXPECT_FALSE(sent[0].header("Authorization").has_value());
  EXPECT_EQ(store->item(), "refresh-2");
  EXPECT_EQ(capture.count("auth.refresh.started"), 1u);
}

TEST_F(TokenManagerTest, RecentRenewalIsReusedUpToFiveSeconds) {
  struct Case {
    std::int64_t age_ms;
    bool renews;
  };
  // A token 4,999 ms old is handed out again without a request, although the caller reports it as
  // expired. From 5,000 ms on it is renewed.
  for (const Case c : {Case{4'999, false}, Case{5'000, true}}) {
    SCOPED_TRACE(c.age_ms);
    SessionBody first;
    first.access_token = "current";
    install(first);
    clock.advance(c.age_ms);
    script_refresh("renewed");
    const std::size_t before = requests_to("/v1/auth/refresh");
    auto token = after_expired();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, c.renews ? "renewed" : "current");
    EXPECT_EQ(requests_to("/v1/auth/refresh") - before, c.renews ? 1u : 0u);
  }
}

// The age is now an hour below zero. Compared simply with the 5,000 ms it would pass as recent, so
// a negative age has to count as expired.
TEST_F(TokenManagerTest, WallClockSetBackCountsAsExpired) {
  SessionBody first;
  first.access_token = "old";
  install(first);
  clock.advance(1'000);
  clock.set_wall(kStartWallMs - 3'600'000);  // the system time stepped back an hour
  script_refresh("new");
  EXPECT_EQ(after_expired().value_or(""), "new");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
}

// A lifetime of 900 s is measured on the wall clock. By the monotonic clock no time has passed,
// and the old token would still be handed out.
TEST_F(TokenManagerTest, TimeAsleepCountsTowardsExpiry) {
  SessionBody first;
  first.access_token = "old";
  install(first);
  // Asleep for an hour: the wall clock moved on, the monotonic clock did not.
  clock.set_wall(kStartWallMs + 3'600'000);
  script_refresh("new");
  EXPECT_EQ(access().value_or(""), "new");
}

TEST_F(TokenManagerTest, NoTokenAnywhereIsNotLoggedInWithoutRequest) {
  auto token = access();
  ASSERT_FALSE(token.has_value());
  EXPECT_EQ(token.error(), AuthError{AuthError::NotLoggedIn{}});
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_TRUE(sink->sessions().empty());
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
}

// A store that cannot be read gives a Local error and not NotLoggedIn, so callers can tell "no
// token" from "could not look".
TEST_F(TokenManagerTest, UnreadableStoreRaisesKeyringUnavailable) {
  store->fail_reads(true);
  auto token = access();
  ASSERT_FALSE(token.has_value());
  ASSERT_TRUE(std::holds_alternative<AuthError::Local>(token.error().value));
  EXPECT_EQ(std::get<AuthError::Local>(token.error().value).message,
            "almacén de credenciales: servicio no disponible");
  EXPECT_TRUE(problem_active(ProblemKind::KeyringUnavailable));
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(TokenManagerTest, CloudEndingTheSessionClearsEverything) {
  struct Case {
    std::string code;
    json::Value details;
    std::string reason;
  };
  // A text reason in the details gives "session:" plus that reason. Missing details, or a reason
  // that is not text such as 7, fall back to the error code.
  const std::vector<Case> cases = {
      {"AUTH_REFRESH_REUSED", {{"reason", "reuse_detected"}}, "session:reuse_detected"},
      {"AUTH_TOKEN_EXPIRED", nullptr, "AUTH_TOKEN_EXPIRED"},
      {"AUTH_TOKEN_INVALID", {{"reason", 7}}, "AUTH_TOKEN_INVALID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case ends with everything cleared, so the next one needs its own session.
    install();
    ASSERT_TRUE(stored_row().has_value());
    cloud.on("POST", "/v1/auth/refresh").reply(401, error_body(c.code, c.details));
    auto renewed = run(tokens->refresh());
    ASSERT_FALSE(renewed.has_value());
    // The error returned to the caller carries the code, while the published state carries the
    // reason.
    EXPECT_EQ(renewed.error(), AuthError{AuthError::SessionEnded{c.code}});
    EXPECT_EQ(tokens->session_state(), SessionState::logged_out(c.reason));
    EXPECT_EQ(sink->sessions().back(), json::Value({{"state", "logged_out"}, {"reason", c.reason}}));
    EXPECT_FALSE(store->item().has_value());
    EXPECT_FALSE(stored_row().has_value());
    EXPECT_TRUE(problem_active(ProblemKind::SessionExpired));
    // With memory and store both empty, a further request for a token must fail.
    EXPECT_FALSE(access().has_value());
  }
  EXPECT_EQ(capture.count("auth.refresh.session_ended"), 3u);
}

TEST_F(TokenManagerTest, OtherRefusalsKeepTheSession) {
  struct Case {
    unsigned status;
    std::string code;
  };
  // Status and code must both match to end a session. A 401 with another code keeps it, and so
  // does AUTH_REFRESH_REUSED with a 403.
  for (const Case& c : {Case{401, "AUTH_BANNED"}, Case{403, "AUTH_REFRESH_REUSED"}, Case{503, "COMMON_UNAVAILABLE"}}) {
    SCOPED_TRACE(c.code);
    const SessionState state = install();
    cloud.on("POST", "/v1/auth/refresh").reply(c.status, error_body(c.code));
    auto renewed = run(tokens->refresh());
    ASSERT_FALSE(renewed.has_value());
    ASSERT_TRUE(std::holds_alternative<AuthError::Api>(renewed.error().value));
    EXPECT_EQ(std::get<AuthError::Api>(renewed.error().value).error.api()->code, c.code);
    EXPECT_EQ(tokens->session_state(), state);
    EXPECT_EQ(store->item(), "refresh-1");
  }
}

TEST_F(TokenManagerTest, UpgradeRequiredIsRememberedForSixtySeconds) {
  store->put("stored-refresh");
  cloud.on("POST", "/v1/auth/refresh").reply(426, error_body("AGENT_UPGRADE_REQUIRED"));
  auto first = access();
  ASSERT_FALSE(first.has_value());
  // Up to 59,999 ms the first error is repeated without asking the cloud. At 60,000 the memory has
  // run out and a second request goes out.
  clock.advance(59'999);
  auto second = access();
  EXPECT_EQ(second, first);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  clock.advance(1);
  auto third = access();
  EXPECT_FALSE(third.has_value());
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 2u);
}

TEST_F(TokenManagerTest, BodilessOrUnreadableAnswerChangesNothing) {
  store->put("stored-refresh");
  cloud.on("POST", "/v1/auth/refresh").reply(204);
  auto empty = access();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), AuthError{AuthError::Local{"refresh sin cuerpo"}});

  SessionBody body;
  // Starts from a complete answer and takes out one field, so the missing field is the only reason
  // for the refusal.
  json::Value partial = json::Value::parse(body.json());
  partial.erase("must_change_password");
  cloud.on("POST", "/v1/auth/refresh").reply(200, partial.dump());
  auto unreadable = access();
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(std::holds_alternative<AuthError::Api>(unreadable.error().value));
  // Holds for both answers: neither the 204 nor the partial body may replace the token in the
  // store.
  EXPECT_EQ(store->item(), "stored-refresh");
  EXPECT_TRUE(sink->sessions().empty());
}

TEST_F(TokenManagerTest, RenewalPublishesOnlyWhatChanged) {
  install();
  ASSERT_EQ(sink->sessions().size(), 1u);
  // Time has to pass here, or a renewal that wrongly set a new login start would give the same
  // value and go unnoticed.
  clock.advance(10'000);
  script_refresh("new");
  ASSERT_TRUE(run(tokens->refresh()).has_value());
  EXPECT_EQ(sink->sessions().size(), 1u);  // same user, same start, same flags

  // One changed flag is enough for a new event, while the login start still stays as it was.
  SessionBody unverified;
  unverified.email_verified = false;
  cloud.on("POST", "/v1/auth/refresh").reply(200, unverified.json());
  auto state = run(tokens->refresh());
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(sink->sessions().size(), 2u);
  EXPECT_EQ(sink->sessions().back()["email_verified"], false);
  EXPECT_EQ(state->summary()->logged_in_at_ms, kStartWallMs);  // a renewal keeps the start
}

TEST_F(TokenManagerTest, EstablishWritesRowAndPublishesExactPayload) {
  SessionBody body;
  body.must_change_password = true;
  const SessionState state = install(body);
  EXPECT_EQ(state.state_name(), "password_change_required");
  ASSERT_EQ(sink->sessions().size(), 1u);
  // The UI receives the keys in this order, "state" first.
  EXPECT_EQ(sink->session_texts()[0], R"({"state":"password_change_required","user_id":"u-1",)"
                                      R"("email":"ana@example.com","roles":["streamer"],"must_change_password":true,)"
                                      R"("logged_in_at_ms":1700000000000,"email_verified":true})");
  const auto row = stored_row();
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->sid, "s-1");
  // The lifetime of 2,592,000 s is turned into milliseconds and added to the wall time of the
  // login.
  EXPECT_EQ(row->refresh_expires_at_ms, kStartWallMs + 2'592'000'000);
  EXPECT_EQ(store->item(), "refresh-1");
  EXPECT_EQ(capture.count("auth.session.established"), 1u);

  // A reason given to clear() is published as it is, without the "session:" prefix.
  run(tokens->clear(std::optional<std::string>("account_deleted")));
  EXPECT_EQ(sink->session_texts().back(), R"({"state":"logged_out","reason":"account_deleted"})");
}

TEST_F(TokenManagerTest, RefusedStoreKeepsTokenInMemoryAndDropsTheStaleItem) {
  // An item from an earlier session. When the new token cannot be saved, this one must go too, or
  // a later start would read a token that no longer belongs to the session.
  store->put("rotated-away");
  store->fail_stores(true);
  install();
  EXPECT_FALSE(store->item().has_value());
  EXPECT_TRUE(problem_active(ProblemKind::KeyringUnavailable));
  EXPECT_EQ(capture.count("auth.keyring.save_failed"), 1u);
  EXPECT_EQ(tokens->session_state().state_name(), "authenticated");

  // The whole lifetime passes, which forces a renewal. The store is empty by now, so the
  // "refresh-1" in the request can come only from memory.
  clock.advance(900'000);
  script_refresh("new");
  EXPECT_EQ(access().value_or(""), "new");
  EXPECT_EQ(cloud.requests().back().body, R"({"refresh_token":"refresh-1"})");

  // The next renewal saves its token successfully, and that ends the problem without any further
  // step.
  store->fail_stores(false);
  clock.advance(900'000);
  EXPECT_TRUE(access().has_value());
  EXPECT_FALSE(problem_active(ProblemKind::KeyringUnavailable));
}

TEST_F(TokenManagerTest, RenewalWithFailedRowWriteKeepsTheNewTokens) {
  install();
  // Closing the database makes the row write fail while the credential store still works. The
  // renewed tokens must survive this, since the cloud has already accepted the renewal.
  database->close();
  clock.advance(900'000);
  script_refresh("new", "refresh-new");
  auto token = access();
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(*token, "new");
  EXPECT_EQ(store->item(), "refresh-new");
  EXPECT_EQ(capture.count("auth.session.save_failed"), 1u);
}

TEST_F(TokenManagerTest, ClearEndsLocallyEvenWhenTheStoreFails) {
  install();
  // The failed delete is logged but does not stop the logout: state, event and row change as
  // usual.
  store->fail_removes(true);
  run(tokens->clear(std::nullopt));
  EXPECT_EQ(tokens->session_state(), SessionState::logged_out());
  EXPECT_EQ(sink->sessions().back(), json::Value({{"state", "logged_out"}, {"reason", nullptr}}));
  EXPECT_EQ(capture.count("auth.keyring.delete_failed"), 1u);
  EXPECT_FALSE(stored_row().has_value());
  store->fail_removes(false);
  // The item that could not be deleted is taken out by hand. The failing access() then shows that
  // the manager kept no token in memory either.
  store->put(std::nullopt);
  EXPECT_FALSE(access().has_value());
}

}  // namespace
}  // namespace token_manager_test
}  // namespace qv::app::auth::testing
