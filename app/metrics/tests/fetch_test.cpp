// Tests of the metrics fetch: the single renewal after an expired token, one renewal for many
// commands at once, how failures become command errors, and its two log events.
#include "metrics/services/fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "metrics/commands/analytics_commands.hpp"
#include "metrics/commands/live_now_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace fetch_test {
namespace {

using auth::testing::error_body;
using auth::testing::jwt_with_payload;
using auth::testing::SessionBody;

constexpr const char* kIdle = R"({"active":false,"stale":false})";
// How the idle answer reads once parsed and written out again: the three fields the server left
// out come back as null.
constexpr const char* kIdleText = R"({"active":false,"live":null,"counters":null,"updated_at":null,"stale":false})";

class FetchTest : public MetricsFixture {
 protected:
  // A renewal answers a new token; the clock moves past the reuse window of the last renewal.
  void script_renewal() {
    SessionBody renewed;
    renewed.access_token = jwt_with_payload(R"({"sid":"s-2"})");
    cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
    // Without this step a later case could be given the previous renewal's result, and its count
    // of renewals would be 0 instead of 1.
    clock.advance(10'000);
  }

  std::expected<platform::cloud::LiveNow, platform::CommandError> live_now() {
    return run(metrics_live_now(service()));
  }
};

TEST_F(FetchTest, ExpiredTokenIsRenewedOnceAndTheRetryIsFinal) {
  struct Case {
    std::string name;
    std::vector<std::pair<unsigned, std::string>> answers;  // in order
    std::string expected;
    std::size_t requests;  // to the metrics route
    std::size_t renewals;
  };
  // Renewal needs both the 401 status and the expired code; either one alone passes the error
  // through. The cases that must not ask again keep a 200 in reserve: one request too many would
  // turn the expected error into a success.
  const std::vector<Case> cases = {
      {"retry succeeds", {{401, error_body("AUTH_TOKEN_EXPIRED")}, {200, kIdle}}, kIdleText, 2, 1},
      {"retry expired again",
       {{401, error_body("AUTH_TOKEN_EXPIRED")}, {401, error_body("AUTH_TOKEN_EXPIRED")}, {200, kIdle}},
       "error AUTH_TOKEN_EXPIRED",
       2,
       1},
      {"other 401 code is not renewed",
       {{401, error_body("AUTH_TOKEN_INVALID")}, {200, kIdle}},
       "error AUTH_TOKEN_INVALID",
       1,
       0},
      {"reused refresh token", {{401, error_body("AUTH_REFRESH_REUSED")}}, "error AUTH_REFRESH_REUSED", 1, 0},
      {"expired code on 403 is not renewed",
       {{403, error_body("AUTH_TOKEN_EXPIRED")}},
       "error AUTH_TOKEN_EXPIRED",
       1,
       0},
  };
  for (const Case& c : cases) {
    script_renewal();
    auto route = cloud.on("GET", "/v1/metrics/live-now");
    // Each answer is used up by one request, so they are served in the order listed.
    for (const auto& [status, body] : c.answers) route.reply(status, body).times(1);
    // The recorded requests add up over the cases, so each case is judged by the difference from
    // these counts.
    const std::size_t before_metrics = requests_to("/v1/metrics/live-now");
    const std::size_t before_renewals = requests_to("/v1/auth/refresh");
    EXPECT_EQ(outcome(live_now()), c.expected) << c.name;
    EXPECT_EQ(requests_to("/v1/metrics/live-now") - before_metrics, c.requests) << c.name;
    EXPECT_EQ(requests_to("/v1/auth/refresh") - before_renewals, c.renewals) << c.name;
  }
  // The retry carries the renewed token.
  EXPECT_EQ(cloud.requests().back().header("Authorization"), "Bearer " + jwt_with_payload(R"({"sid":"s-2"})"));
}

TEST_F(FetchTest, ManyCommandsMeetingOneExpiryShareOneRenewal) {
  script_renewal();
  const std::string renewed = "Bearer " + jwt_with_payload(R"({"sid":"s-2"})");
  // The reply depends on the token sent, not on the order of arrival, which twenty threads make
  // unpredictable.
  cloud.on("GET", "/v1/metrics/live-now").reply_with([renewed](const qv::testing::RecordedRequest& request) {
    if (request.header("Authorization") == renewed) return qv::testing::ComputedReply{200, kIdle};
    return qv::testing::ComputedReply{401, error_body("AUTH_TOKEN_EXPIRED")};
  });
  constexpr int kCommands = 20;
  // Raised from all the caller threads at once, hence atomic.
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCommands; ++i) {
    // The threads use the locals by reference, so all of them are joined before the counts are
    // read and before the test returns.
    callers.emplace_back([&] {
      if (outcome(live_now()) == kIdleText) ++answered;
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(answered.load(), kCommands);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  // A command that starts after the renewal sends the new token at once.
  EXPECT_GE(requests_to("/v1/metrics/live-now"), static_cast<std::size_t>(kCommands) + 1);
  // The bounds are 21 and 40. At least one command must meet the expiry and ask twice; at most all
  // twenty do, once with the old token and once with the new.
  EXPECT_LE(requests_to("/v1/metrics/live-now"), 2u * kCommands);
}

TEST_F(FetchTest, FailuresBecomeCommandErrors) {
  // Codes outside the catalogue and bodies that are not exactly one JSON value all become the
  // internal error. White space after the value is accepted, other text is not, and a repeated key
  // is refused rather than settled by the last value. The lambda makes a new command for each
  // answer, since an awaitable can be run only once.
  check_answers("/v1/metrics/live-now",
                {
                    {"catalogued code", 404, error_body("METRICS_LIVE_NOT_FOUND"), "error METRICS_LIVE_NOT_FOUND"},
                    {"unknown code", 409, error_body("SOMETHING_NEW"), "error COMMON_INTERNAL"},
                    {"server failure", 502, "Bad gateway", "error COMMON_INTERNAL"},
                    {"204", 204, "", "error COMMON_INTERNAL"},
                    {"empty 200", 200, "", "error COMMON_INTERNAL"},
                    {"white space only", 200, "  ", "error COMMON_INTERNAL"},
                    {"trailing text", 200, std::string(kIdle) + " x", "error COMMON_INTERNAL"},
                    {"trailing white space", 200, std::string(kIdle) + " \n", kIdleText},
                    {"repeated key", 200, R"({"active":false,"stale":false,"stale":true})", "error COMMON_INTERNAL"},
                },
                [this] { return metrics_live_now(service()); });

  // The wait comes from the error object in the body and must reach the caller unchanged.
  cloud.on("GET", "/v1/metrics/live-now")
      .reply(503, R"({"error":{"code":"COMMON_UPSTREAM_UNAVAILABLE","retry_after_ms":1500}})");
  auto limited = live_now();
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error().retry_after_ms, 1500u);
}

TEST_F(FetchTest, NetworkFailureAndMissingSession) {
  std::string unreachable;
  {
    // The server lives only inside this block. Its address is copied out first, so afterwards it
    // is well formed but nobody listens there and the connection fails.
    qv::testing::FakeCloud gone;
    unreachable = gone.base_url();
  }
  auto offline_api = platform::http::ApiClient::create(runtime, {.base_url = unreachable, .agent_version = "0.1.0"});
  ASSERT_TRUE(offline_api.has_value());
  // Only the client is replaced; the rest comes from the same service, so the command still has a
  // session and gets as far as the network.
  auth::AuthService offline = service();
  offline.api = *offline_api;
  auto failed = run(metrics_live_now(offline));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), platform::CommandError::with_key("NETWORK", "common:toast.offline"));

  // With the tokens cleared, the command must fail before it sends anything, so the request count
  // taken next stays the same.
  run(tokens->clear(std::nullopt));
  const std::size_t sent = cloud.requests().size();
  EXPECT_EQ(outcome(live_now()), "error AUTH_TOKEN_INVALID");
  EXPECT_EQ(cloud.requests().size(), sent);
}

TEST_F(FetchTest, LogsTheRouteWithoutTheQuery) {
  // An answer without a body makes one command log both events: the request at debug level, then
  // the missing body as an error.
  cloud.on("GET", "/v1/metrics/compare").reply(204);
  const std::vector<std::string> ids{std::string(kLiveId), std::string(kOtherLiveId)};
  EXPECT_EQ(outcome(run(metrics_compare_lives({ids}, service()))), "error COMMON_INTERNAL");
  const auto requested = capture.sink().events_with_key("metrics.fetch.request");
  const auto empty = capture.sink().events_with_key("metrics.fetch.no_body");
  ASSERT_EQ(requested.size(), 1u);
  ASSERT_EQ(empty.size(), 1u);
  // The two live ids travel in the query, so a route equal to the bare path shows that they stay
  // out of the log field.
  EXPECT_EQ(requested[0].text("route"), "/v1/metrics/compare");
  EXPECT_EQ(requested[0].level, log::Level::Debug);
  EXPECT_EQ(empty[0].text("route"), "/v1/metrics/compare");
  EXPECT_EQ(empty[0].level, log::Level::Error);
}

}  // namespace
}  // namespace fetch_test
}  // namespace qv::app::metrics::testing
