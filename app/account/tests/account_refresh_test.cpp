// tests/account_refresh_test.cpp - the session renewal started by a deep link to the account page.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "account/services/account_refresh.hpp"
#include "tests/fixture.hpp"

namespace qv::app::account {
namespace account_refresh_test {
namespace {

using auth::testing::error_body;
using auth::testing::SessionBody;

// Calls run_account_refresh with different routes, sessions and gates and counts the requests that
// reach the refresh endpoint. The clock belongs to the fixture, so the 30-second limit is tested
// by advancing it, without waiting. Tests that are not about the limit use the overload with a
// fresh gate, which cannot hold back its first renewal. Failures are read from the log, since the
// refresh returns nothing that the tests look at.
class AccountRefreshTest : public auth::testing::AuthFixture {
 protected:
  // Each call gets a fresh gate unless it is handed the one to share.
  void refresh_for(std::string route) {
    RefreshGate fresh(clock);
    refresh_for(std::move(route), fresh);
  }
  void refresh_for(std::string route, RefreshGate& gate) { run(run_account_refresh(std::move(route), *tokens, gate)); }

  [[nodiscard]] std::vector<bool> transports() {
    // Keeps the order of the log entries, so the result can be compared with the order of the
    // calls. An entry without a boolean transport field throws and fails the test.
    std::vector<bool> out;
    for (const auto& event : capture.sink().events_with_key("deeplink.refresh_failed")) {
      out.push_back(std::get<bool>(event.field("transport").value()));
    }
    return out;
  }
};

TEST_F(AccountRefreshTest, OnlyTheAccountRouteOfAnAuthenticatedSessionRenews) {
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  refresh_for("cuenta");  // logged out
  install();
  refresh_for("inicio");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);

  // Two calls at the same clock time both renew, because each has its own gate.
  refresh_for("cuenta");
  refresh_for("cuenta");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 2u);
  EXPECT_TRUE(transports().empty());

  // A session that still has to change its password is not renewed, so the count stays at 2.
  SessionBody must_change;
  must_change.must_change_password = true;
  install(must_change);
  refresh_for("cuenta");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 2u);
}

TEST_F(AccountRefreshTest, LinksRenewAtMostOncePer30Seconds) {
  cloud.on("POST", "/v1/auth/refresh").reply(200, SessionBody{}.json());
  RefreshGate gate(clock);
  refresh_for("cuenta", gate);  // logged out: the gate is not used up
  install();
  // Another route does not use up the gate either: the next call passes at the same clock time.
  refresh_for("inicio", gate);
  refresh_for("cuenta", gate);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  for (int i = 0; i < 5; ++i) refresh_for("cuenta", gate);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u) << "repeated links within 30 s renew nothing more";
  // The gate compares now - last >= 30000. At 29999 ms the link is held back; one more millisecond
  // gives exactly 30000 and it passes. The refused calls in between did not move the stored time,
  // otherwise the wait would have started again.
  clock.advance(29'999);
  refresh_for("cuenta", gate);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  clock.advance(1);
  refresh_for("cuenta", gate);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 2u);
}

TEST_F(AccountRefreshTest, FailuresAreLoggedWithTheirKind) {
  install();
  cloud.on("POST", "/v1/auth/refresh").reply(503, error_body("COMMON_UPSTREAM_UNAVAILABLE"));
  refresh_for("cuenta");
  cloud.on("POST", "/v1/auth/refresh").reply(429, error_body("RATE_LIMITED"));
  refresh_for("cuenta");
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_REFRESH_REUSED"));
  refresh_for("cuenta");
  // Of the three refusals only the 503 counts as a transport failure; the 429 and the 401 are
  // answers about the request or the session.
  EXPECT_EQ(transports(), (std::vector<bool>{true, false, false}));

  using platform::AuthError;
  EXPECT_TRUE(is_transport_failure(AuthError{AuthError::Api{platform::http::ApiError::network("refused")}}));
  EXPECT_FALSE(is_transport_failure(AuthError{AuthError::NotLoggedIn{}}));
  EXPECT_FALSE(is_transport_failure(AuthError{AuthError::Local{"x"}}));
}

}  // namespace
}  // namespace account_refresh_test
}  // namespace qv::app::account
