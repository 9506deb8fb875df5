// Tests of the cloud key lookup against the fake cloud: what is sent, how each answer reads, the
// one token refresh, and a cloud that does not answer.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "local_api/adapters/resolver_http.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::app::local_api {
namespace resolver_http_test {
namespace {

namespace la = qv::local_api;

// Its first thirteen characters equal key_prefix in kBody, so request and answer describe the same
// key. The complete string is also what the log scan searches for.
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
// Holds several forms the reader has to accept at once: uppercase hex in game_id, a null expiry, a
// time with a +02:00 offset, and a member named extra that no field takes.
const std::string kBody = R"({"game_id":"0190A000-0000-7000-8000-00000000000A","key_id":"0190f000-0000-7000-8000-0000000000ff",
  "key_prefix":"qvn_live_ABCD","key_expires_at":null,"slug":"racer","name":"Racer","platform":"roblox",
  "config_version":7,"resolved_at":"2024-05-01T12:00:00+02:00","extra":1})";

// Stands in for the session and plays a fixed list of tokens, so a test can tell from the
// Authorization header which call supplied the token.
class ScriptedTokens final : public ResolverTokens {
 public:
  // The lock lives in the coroutine frame, but there is no co_await while it is held, so the
  // coroutine cannot suspend with the mutex taken.
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> access_token() override {
    std::lock_guard lock(mutex_);
    co_return next();
  }
  // Draws from the same list as access_token(), so with the default script a first lookup sends t1
  // and its retry sends t2.
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> refresh_after_expired() override {
    std::lock_guard lock(mutex_);
    ++refreshes;
    co_return next();
  }
  // Callers hold mutex_. The last entry stays in place and repeats: t1, t2 yields t1, t2, t2 and
  // so on. The list must hold at least one entry, because front() has no meaning on an empty
  // deque.
  std::expected<std::string, TokenFailure> next() {
    auto token = tokens.front();
    if (tokens.size() > 1) tokens.pop_front();
    return token;
  }
  std::mutex mutex_;
  // Tests replace this list and read the counter directly, without the lock, between calls of
  // resolve().
  std::deque<std::expected<std::string, TokenFailure>> tokens{std::string("t1"), std::string("t2")};
  int refreshes = 0;
};

class ResolverHttp : public ::testing::Test {
 protected:
  // Builds a new client and resolver for each call but shares tokens_, so the token script and the
  // refresh count carry over from one call to the next within a test. Blocking here keeps both
  // locals alive until the lookup has finished.
  std::expected<la::Resolution, la::ResolveError> resolve(const std::string& base_url) {
    auto client = make_resolve_client(runtime_, base_url, "0.1.0");
    EXPECT_TRUE(client);
    HttpKeyResolver resolver(*client, tokens_);
    return async::block_on(runtime_, resolver.resolve(kKey));
  }

  // Declared first and so destroyed last, after the cloud and the tokens.
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  qv::testing::FakeCloud cloud_;
  std::shared_ptr<ScriptedTokens> tokens_ = std::make_shared<ScriptedTokens>();
};

TEST_F(ResolverHttp, PostsTheKeyWithTheTokenAndReadsTheResolution) {
  // Must exist before the lookup starts, or the scan at the end would miss its log events.
  log::ScopedCapture capture;
  cloud_.on("POST", "/v1/agent/games/resolve").reply(200, kBody);
  const auto resolution = resolve(cloud_.base_url());
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->game_id.to_string(), "0190a000-0000-7000-8000-00000000000a");
  EXPECT_EQ(resolution->platform, la::GamePlatform::Roblox);
  EXPECT_EQ(resolution->config_version, 7);
  EXPECT_EQ(resolution->key_expires_at_ms, std::nullopt);
  // 12:00 at +02:00 is 10:00 UTC, which is 1714557600000 ms; ignoring the offset would give a
  // value 7200000 higher.
  EXPECT_EQ(resolution->resolved_at_ms, 1714557600000);

  const auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer t1");
  EXPECT_TRUE(requests[0].header("x-request-id"));
  // Compares the parsed body as a whole, so an additional member would fail the test as well as a
  // wrong key.
  EXPECT_EQ(json::Value::parse(requests[0].body), (json::Value{{"api_key", kKey}}));
  // Looks for the full key inside each string field, not just for equality, so a key embedded in a
  // longer text is found too. A logged prefix would pass.
  for (const auto& event : capture.sink().events()) {
    for (const auto& field : event.fields) {
      if (const auto* text = std::get_if<std::string>(&field.value)) {
        EXPECT_EQ(text->find(kKey), std::string::npos);
      }
    }
  }
}

TEST_F(ResolverHttp, EachAnswerReadsAsItsOutcome) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::optional<la::ResolveError> error;  // none: a resolution
  };
  // Status and error code decide together. A 403 gives GameNotVisible only with its code and is
  // Unavailable with an empty body, and a 201 fails even though its body is a valid resolution.
  const Case cases[] = {
      {"201 is no success", 201, kBody, la::ResolveError::Unavailable},
      {"a body that is no resolution", 200, R"({"game_id":"x"})", la::ResolveError::Unavailable},
      {"an unknown platform", 200, R"({"game_id":"0190a000-0000-7000-8000-00000000000a","key_id":"0190f000-0000-7000-8000-0000000000ff","key_prefix":"p","slug":"s","name":"n","platform":"switch","config_version":1,"resolved_at":"2024-05-01T12:00:00Z"})",
       la::ResolveError::Unavailable},
      {"an expiry", 200, R"({"game_id":"0190a000-0000-7000-8000-00000000000a","key_id":"0190f000-0000-7000-8000-0000000000ff","key_prefix":"p","key_expires_at":"2025-01-01T00:00:00Z","slug":"s","name":"n","platform":"web","config_version":1,"resolved_at":"2024-05-01T12:00:00Z"})",
       std::nullopt},
      {"404", 404, R"({"error":{"code":"GAME_INACTIVE"}})", la::ResolveError::GameInactive},
      {"403 not visible", 403, R"({"error":{"code":"GAME_NOT_VISIBLE"}})", la::ResolveError::GameNotVisible},
      {"403 without a code", 403, "", la::ResolveError::Unavailable},
      {"401 invalid key", 401, R"({"error":{"code":"GAME_API_KEY_INVALID"}})", la::ResolveError::UnknownKey},
      {"500", 500, R"({"error":{"code":"COMMON_INTERNAL"}})", la::ResolveError::Unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides nothing from the fixture but starts each case with an empty request list, so the count
    // of 1 below belongs to this case alone.
    qv::testing::FakeCloud cloud;
    cloud.on("POST", "/v1/agent/games/resolve").reply(c.status, c.body);
    const auto outcome = resolve(cloud.base_url());
    if (c.error) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.error);
    } else {
      EXPECT_TRUE(outcome);
    }
    EXPECT_EQ(cloud.requests().size(), 1U);
    // Covers the 401 row in particular: GAME_API_KEY_INVALID blames the key, not the token, so no
    // refresh and no second request may follow.
    EXPECT_EQ(tokens_->refreshes, 0);
  }
}

TEST_F(ResolverHttp, AnotherUnauthorizedAnswerRefreshesTheTokenOnce) {
  // The 401 is served once and the 200 after it, so success depends on the lookup being sent
  // again.
  cloud_.on("POST", "/v1/agent/games/resolve").reply(401, R"({"error":{"code":"AUTH_TOKEN_EXPIRED"}})").times(1).reply(200, kBody);
  EXPECT_TRUE(resolve(cloud_.base_url()));
  ASSERT_EQ(cloud_.requests().size(), 2U);
  EXPECT_EQ(cloud_.requests()[1].header("authorization"), "Bearer t2");

  qv::testing::FakeCloud twice;
  // Answers 401 to each request and gives no error code, which still counts as a token problem.
  // The script is down to t2 by now, so both attempts carry the same token.
  twice.on("POST", "/v1/agent/games/resolve").reply(401);
  const auto outcome = resolve(twice.base_url());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), la::ResolveError::Unavailable);
  // One attempt plus one retry; a second 401 ends the lookup instead of starting another refresh.
  EXPECT_EQ(twice.requests().size(), 2U);
  // The count spans both halves of the test: one refresh from the first lookup and one from the
  // second.
  EXPECT_EQ(tokens_->refreshes, 2);
}

TEST_F(ResolverHttp, NoSessionAndNoCloud) {
  // A single entry repeats, so asking for a token again would fail the same way. The empty request
  // list below shows that the lookup stops before sending.
  tokens_->tokens = {std::unexpected(TokenFailure::SignedOut)};
  auto outcome = resolve(cloud_.base_url());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), la::ResolveError::SignedOut);
  EXPECT_TRUE(cloud_.requests().empty());

  tokens_->tokens = {std::string("t1")};
  log::ScopedCapture capture;
  std::string closed;
  {
    // The inner scope destroys this cloud before the lookup, leaving an address that was in use a
    // moment ago and no longer answers.
    qv::testing::FakeCloud gone;
    closed = gone.base_url();
  }
  outcome = resolve(closed);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), la::ResolveError::Unavailable);
  ASSERT_EQ(capture.sink().count("local_api.resolve.network"), 1U);
  // The message is just the event key, so no error text or address is mixed into it.
  EXPECT_EQ(capture.sink().events_with_key("local_api.resolve.network")[0].text("msg"), "local_api.resolve.network");
}

}  // namespace
}  // namespace resolver_http_test
}  // namespace qv::app::local_api
