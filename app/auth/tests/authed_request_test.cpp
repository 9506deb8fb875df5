// tests/authed_request_test.cpp - one renewal and one retry after an expired token, and no more.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "auth/authed_request.hpp"
#include "fixture.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/http/json_request.hpp"
#include "platform/http/stream.hpp"

namespace qv::app::auth::testing {
namespace authed_request_test {
namespace {

using platform::AuthError;
using platform::http::ApiError;

// Checks when authed_request renews the token, when it sends again and which error it returns,
// using a scripted cloud and a clock moved by hand. The tests start from a session whose token is
// "old", while a renewal hands out "new", so the Authorization headers the cloud recorded show
// which token each attempt used. Renewals are counted as requests to the refresh route. Clock
// steps matter: a token younger than 5 s is resent without renewal, and one with too little time
// left is renewed before the first attempt.
constexpr std::string_view kThing = "/v1/thing";

// Installs the "old" session and scripts a refresh that answers "new"; tests that need another
// refresh outcome script the route again.
class AuthedRequestTest : public AuthFixture {
 protected:
  void SetUp() override {
    SessionBody first;
    first.access_token = "old";
    install(first);
    SessionBody renewed;
    renewed.access_token = "new";
    cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  }

  // A GET of /v1/thing with the token, answered as free JSON.
  std::expected<std::optional<json::Value>, AuthError> get_thing() {
    platform::http::ApiClient client = *api;
    // The lambda can be called twice, once per attempt, so it takes the token as an argument
    // instead of capturing one.
    return run(authed_request(*tokens, [client](std::string token) {
      return platform::http::get_json<json::Value>(client, platform::http::Method::Get, std::string(kThing),
                                                   std::move(token));
    }));
  }

  // Keeps the order of arrival. A request without the header adds an empty text, so it still shows
  // up in the count.
  [[nodiscard]] std::vector<std::string> thing_tokens() const {
    std::vector<std::string> out;
    for (const auto& request : cloud.requests()) {
      if (request.path() == kThing) out.push_back(request.header("Authorization").value_or(""));
    }
    return out;
  }
};

TEST_F(AuthedRequestTest, OutcomesOfTheFirstAndSecondAttempt) {
  struct Case {
    std::string name;
    std::vector<std::pair<unsigned, std::string>> answers;  // of /v1/thing, in order
    bool ok;
    std::string final_code;  // when not ok
    std::vector<std::string> sent_with;
    // Renewals added by this case alone.
    std::size_t refreshes;
  };
  const std::string expired = error_body("AUTH_TOKEN_EXPIRED");
  // Only status 401 together with AUTH_TOKEN_EXPIRED leads to a renewal. The last two cases change
  // one half each, another code under 401 and the same code under 403, and both expect a single
  // send with the old token.
  const std::vector<Case> cases = {
      {"valid token", {{200, R"({"n":1})"}}, true, "", {"Bearer old"}, 0},
      {"expired then ok", {{401, expired}, {200, R"({"n":2})"}}, true, "", {"Bearer old", "Bearer new"}, 1},
      {"expired twice", {{401, expired}, {401, expired}}, false, "AUTH_TOKEN_EXPIRED", {"Bearer old", "Bearer new"}, 1},
      {"other 401 code", {{401, error_body("AUTH_TOKEN_INVALID")}}, false, "AUTH_TOKEN_INVALID", {"Bearer old"}, 0},
      {"403 expired", {{403, expired}}, false, "AUTH_TOKEN_EXPIRED", {"Bearer old"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.advance(5'000);  // past the window in which a fresh token is resent as it is
    qv::testing::Route route = cloud.on("GET", std::string(kThing));
    for (const auto& [status, body] : c.answers) route.reply(status, body);
    // The cloud's request log grows across the cases, so each one compares only what was added
    // after this point.
    const std::size_t refreshes_before = requests_to("/v1/auth/refresh");
    const std::size_t things_before = thing_tokens().size();
    auto answer = get_thing();
    EXPECT_EQ(answer.has_value(), c.ok);
    if (!answer) {
      ASSERT_TRUE(std::holds_alternative<AuthError::Api>(answer.error().value));
      EXPECT_EQ(std::get<AuthError::Api>(answer.error().value).error.api()->code, c.final_code);
    }
    const auto sent = thing_tokens();
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(things_before), sent.end()),
              c.sent_with);
    EXPECT_EQ(requests_to("/v1/auth/refresh") - refreshes_before, c.refreshes);
    // Back to the old token for the next case.
    SessionBody first;
    first.access_token = "old";
    install(first);
  }
}

TEST_F(AuthedRequestTest, FailedRenewalIsTheAnswerAndNothingIsResent) {
  cloud.on("GET", std::string(kThing)).reply(401, error_body("AUTH_TOKEN_EXPIRED"));
  // Scripts the refresh to fail, in place of the 200 from SetUp.
  cloud.on("POST", "/v1/auth/refresh").reply(401, error_body("AUTH_REFRESH_REUSED"));
  clock.advance(5'000);
  auto answer = get_thing();
  ASSERT_FALSE(answer.has_value());
  // The caller gets the renewal's error, not the 401 that led to it, and the session ends as well.
  EXPECT_EQ(answer.error(), AuthError{AuthError::SessionEnded{"AUTH_REFRESH_REUSED"}});
  EXPECT_EQ(thing_tokens().size(), 1u);
  EXPECT_EQ(tokens->session_state().state_name(), "logged_out");
}

TEST_F(AuthedRequestTest, NetworkFailureOfTheRenewalIsPassedOn) {
  cloud.on("GET", std::string(kThing)).reply(401, error_body("AUTH_TOKEN_EXPIRED"));
  clock.advance(5'000);
  platform::http::ApiClient client = *api;
  // Nothing is expected to listen on this port, so the renewal fails at the connection, while the
  // request for the thing still reaches the scripted cloud through the other client.
  auto dead = platform::http::ApiClient::create(runtime, {.base_url = "http://127.0.0.1:1", .agent_version = "0"});
  ASSERT_TRUE(dead.has_value());
  // A second manager is needed because the fixture's own one renews through the working client.
  TokenManager offline = TokenManager::create({.runtime = &runtime,
                                               .clock = &clock,
                                               .api = *dead,
                                               .database = *database,
                                               .credentials = store,
                                               .problems = problem_center,
                                               .events = sink});
  SessionBody first;
  first.access_token = "old";
  auto response = json::read_text<platform::cloud::SessionResponse>(first.json());
  ASSERT_TRUE(response.has_value());
  ASSERT_TRUE(run([](TokenManager manager, platform::cloud::SessionResponse value, std::int64_t at)
                      -> boost::asio::awaitable<bool> {
                // establish_session takes the held lock as an argument, so the lock is acquired
                // first and stays alive until the call has finished.
                TokenLock held = co_await manager.lock();
                auto out = co_await manager.establish_session(held, std::move(value), at, OnRowFailure::KeepTokens);
                co_return out.has_value();
              }(offline, std::move(*response), clock.now_ms())));
  // Moves past the 5 s window; within it the old token would be resent and the dead client would
  // not be used.
  clock.advance(5'000);
  auto answer = run(authed_request(offline, [client](std::string token) {
    return platform::http::get_json<json::Value>(client, platform::http::Method::Get, std::string(kThing),
                                                 std::move(token));
  }));
  ASSERT_FALSE(answer.has_value());
  ASSERT_TRUE(std::holds_alternative<AuthError::Api>(answer.error().value));
  // Tells the two failures apart: the cloud's 401 carries an API answer, and only the failed
  // renewal carries a network failure.
  EXPECT_NE(std::get<AuthError::Api>(answer.error().value).error.network_failure(), nullptr);
  EXPECT_EQ(thing_tokens().size(), 1u);
}

TEST_F(AuthedRequestTest, FreshTokenIsResentWithoutRenewal) {
  // The cloud calls a token expired that was established less than 5 s ago.
  cloud.on("GET", std::string(kThing)).reply(401, error_body("AUTH_TOKEN_EXPIRED")).reply(200, "{}");
  // At 4000 ms the token is still inside the window that the other tests leave with 5000 ms.
  clock.advance(4'000);
  EXPECT_TRUE(get_thing().has_value());
  // The second send uses the same token and meets the scripted 200.
  EXPECT_EQ(thing_tokens(), (std::vector<std::string>{"Bearer old", "Bearer old"}));
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 0u);
}

TEST_F(AuthedRequestTest, NoSessionSendsNothing) {
  run(tokens->clear(std::nullopt));
  auto answer = get_thing();
  ASSERT_FALSE(answer.has_value());
  // The error comes before the attempt is called, so the cloud sees no request.
  EXPECT_EQ(answer.error(), AuthError{AuthError::NotLoggedIn{}});
  EXPECT_TRUE(thing_tokens().empty());
}

// N concurrent calls; returns how many answered.
std::size_t run_concurrently(async::Runtime& runtime, const TokenManager& tokens,
                             std::function<boost::asio::awaitable<std::expected<std::optional<json::Value>, ApiError>>(
                                 std::string)>
                                 attempt,
                             std::size_t count) {
  std::atomic<std::size_t> answered{0};
  std::atomic<std::size_t> finished{0};
  for (std::size_t i = 0; i < count; ++i) {
    // The state is passed as parameters because they are kept in the coroutine's frame; captures
    // would be lost with the temporary lambda at the end of this statement. The two counters are
    // references to locals, which is why the function waits for all the tasks before it returns.
    runtime.spawn([](TokenManager manager, auto call, std::atomic<std::size_t>& ok,
                     std::atomic<std::size_t>& done) -> boost::asio::awaitable<void> {
      auto answer = co_await authed_request(manager, call);
      // Counted before the finished counter, so that once all tasks are finished the number of
      // answers is complete.
      if (answer) ++ok;
      ++done;
    }(tokens, attempt, answered, finished));
  }
  EXPECT_TRUE(eventually([&] { return finished.load() == count; }));
  return answered.load();
}

TEST_F(AuthedRequestTest, HundredCallsMeetingAnExpiredTokenShareOneRenewal) {
  constexpr std::size_t kCalls = 100;
  cloud.on("GET", std::string(kThing)).reply(200, "{}");
  // The renewal comes before the first send here, so the old token should not appear among the
  // requests at all.
  clock.advance(880'000);  // 20 s left: every call needs a renewal first
  platform::http::ApiClient client = *api;
  auto attempt = [client](std::string token) {
    return platform::http::get_json<json::Value>(client, platform::http::Method::Get, std::string(kThing),
                                                 std::move(token));
  };
  EXPECT_EQ(run_concurrently(runtime, *tokens, attempt, kCalls), kCalls);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  EXPECT_EQ(thing_tokens(), std::vector<std::string>(kCalls, "Bearer new"));
}

TEST_F(AuthedRequestTest, HundredCallsToldExpiredShareOneRenewal) {
  constexpr std::size_t kCalls = 100;
  cloud.on("GET", std::string(kThing)).reply(200, "{}");
  // At 60 s the token is past the 5 s window but has 840 s left, so the calls go out with it first
  // instead of renewing ahead.
  clock.advance(60'000);
  platform::http::ApiClient client = *api;
  // The cloud refuses the old token: every first attempt comes back expired, and none of them
  // comes back before all of them were sent with it.
  auto gate = std::make_shared<std::pair<async::WatchSender<bool>, async::WatchReceiver<bool>>>(async::watch(false));
  auto arrived = std::make_shared<std::atomic<std::size_t>>(0);
  auto attempt = [client, gate, arrived](std::string token)
      -> boost::asio::awaitable<std::expected<std::optional<json::Value>, ApiError>> {
    const bool stale = token == "old";
    if (stale) {
      // The hundredth call with the old token opens the gate for the rest; without it an early
      // call could renew before the others had sent, and they would start with the new token.
      if (++*arrived == kCalls) gate->first.send(true);
      // Each call waits on its own copy of the receiver. The loop tests the value first, so a call
      // that finds the gate already open does not wait.
      async::WatchReceiver<bool> open = gate->second;
      while (!open.get()) {
        auto changed = co_await open.changed();
        static_cast<void>(changed);
      }
    }
    auto answer = co_await platform::http::get_json<json::Value>(client, platform::http::Method::Get,
                                                                 std::string(kThing), std::move(token));
    // The route itself answers 200, so the expired error is made here, after the request went out
    // and was recorded with its old token.
    if (stale) co_return std::unexpected(ApiError::from_body(401, error_body("AUTH_TOKEN_EXPIRED")));
    co_return answer;
  };
  EXPECT_EQ(run_concurrently(runtime, *tokens, attempt, kCalls), kCalls);
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
  const auto sent = thing_tokens();
  // Each of the hundred calls sends exactly twice, once per token, although they share one
  // renewal.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Bearer old"), 100);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Bearer new"), 100);
}

TEST_F(AuthedRequestTest, StreamingFormHandsOverTheSecondStream) {
  cloud.on("GET", "/v1/metrics/export.csv")
      .reply(401, error_body("AUTH_TOKEN_EXPIRED"))
      .reply(200, "a,b\n1,2\n")
      .header("Content-Type", "text/csv");
  clock.advance(5'000);
  platform::http::ApiClient client = *api;
  auto body = run([](TokenManager manager, platform::http::ApiClient c) -> boost::asio::awaitable<std::string> {
    // Here the attempt yields an open stream instead of a parsed value; the 401 has to surface
    // before a stream is handed over, or there would be no second attempt.
    auto attempt = [c](std::string token) {
      return platform::http::stream_get(c, "/v1/metrics/export.csv", std::move(token), "text/csv", 10'000);
    };
    auto stream = co_await authed_request(manager, std::move(attempt));
    if (!stream) co_return "failed";
    std::string out;
    for (;;) {
      auto chunk = co_await stream->next();
      // Stops at a failed chunk as well as at the end of the stream; a broken stream then shows up
      // as a shorter text in the comparison.
      if (!chunk || !*chunk) break;
      out += **chunk;
    }
    co_return out;
  }(*tokens, client));
  EXPECT_EQ(body, "a,b\n1,2\n");
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1u);
}

TEST_F(AuthedRequestTest, FlagsFetchRunsInsideTheWrapper) {
  cloud.on("GET", std::string(platform::cloud::kFlagsPath)).reply(200, R"({"flags":{"observer_mode":true}})");
  platform::http::ApiClient client = *api;
  auto flags = run(authed_request(*tokens, [client](std::string token) {
    return platform::cloud::fetch_flags(client, std::move(token));
  }));
  // The result has two levels, an error or an answer outside and an optional value inside, and
  // both must be present before the double dereference.
  ASSERT_TRUE(flags.has_value());
  ASSERT_TRUE(flags->has_value());
  EXPECT_TRUE((*flags)->enabled(platform::cloud::flag::kObserverMode));
  // A flag that the answer does not mention reads as off.
  EXPECT_FALSE((*flags)->enabled(platform::cloud::flag::kRobloxBridge));
}

}  // namespace
}  // namespace authed_request_test
}  // namespace qv::app::auth::testing
