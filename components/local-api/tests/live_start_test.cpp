// Tests of the live-start route and decision: the key first, the body's request id, each outcome
// and its answer, the log line.
#include <gtest/gtest.h>

#include <deque>

#include "fakes.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/live_start.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::local_api {
namespace live_start_test {
namespace {

using testing::uuid;

// Calls the live-start handler directly, without a server, and compares status and body as exact
// text. A request passes through the key service first, then its body is searched for a request
// id, and then the starter in the state's slot decides the outcome. The scripted starter records
// what it was asked, so a test can tell a refusal before the start from one that the starter gave.
// The log line is checked as well, since it is written only when a starter was asked.
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// The test game as the resolver answers it for every key.
Resolution racer() {
  Resolution r = testing::game_resolution(uuid("0190a000-0000-7000-8000-00000000000a"), "Racer", GamePlatform::Roblox);
  // Overrides the key id, so the test game has a fixed one.
  r.key_id = uuid("0190f000-0000-7000-8000-0000000000ff");
  return r;
}

class ScriptedStarter final : public LiveStarter {
 public:
  explicit ScriptedStarter(LiveStartOutcome outcome) : outcome_(std::move(outcome)) {}
  boost::asio::awaitable<LiveStartOutcome> start(LiveStartRequest request) override {
    // Recorded without a lock: the tests read the list only after block_on has returned.
    requests.push_back(std::move(request));
    co_return outcome_;
  }
  std::vector<LiveStartRequest> requests;

 private:
  LiveStartOutcome outcome_;
};

class LiveStart : public ::testing::Test {
 protected:
  LocalApiPorts ports() const {
    LocalApiPorts out;
    // ports() runs while state_ is being initialised and reads clock_, so clock_ must be declared
    // before state_. The other ports stay unset, as these tests do without them.
    out.clock = clock_;
    return out;
  }
  Response post(std::optional<std::string> key, std::string body) {
    Request request;
    request.method = "POST";
    request.path = "/v1/live/start";
    // Without a key no header is added at all, which is a different case from an empty header.
    if (key) request.headers.push_back({"x-api-key", *key});
    request.body = std::move(body);
    Handler handler = live_start_handler(state_, keys_);
    const PathParams params;
    // The handler receives request and params from this frame, so the coroutine has to finish
    // before they go; block_on sees to that.
    return async::block_on(runtime_, handler(request, params));
  }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(1'714'557'600'000, 0);
  LocalApiState state_{{}, ports(), {}};
  // Takes the hub inside state_, so it must come after state_. The fixed resolver gives the same
  // game for every key.
  KeyResolverService keys_{std::make_shared<testing::OneRowStore>(), std::make_shared<testing::FixedResolver>(racer()),
                           clock_, state_.hub, runtime_};
};

TEST_F(LiveStart, TheKeyIsCheckedFirst) {
  log::ScopedCapture capture;
  // This starter would lead to a 200, so the 401 shows that the key is judged before the starter.
  // The empty request list and the missing log line confirm it.
  auto starter = std::make_shared<ScriptedStarter>(live_start::Starting{});
  ASSERT_TRUE(state_.live_starter.set(starter));
  const Response response = post(std::nullopt, R"({"request_id":"r1"})");
  EXPECT_EQ(response.status, 401U);
  EXPECT_EQ(response.body,
            R"({"error":{"code":"LOCAL_KEY_INVALID","details":{"reason":"key_missing"},"message":"local api key invalid"}})");
  EXPECT_TRUE(starter->requests.empty());
  EXPECT_EQ(capture.sink().count("local_api.live_start"), 0U);
}

TEST_F(LiveStart, WithoutAStarterGamesCannotStartTheLive) {
  log::ScopedCapture capture;
  // An empty slot gives the same answer as a starter that says Disabled. The difference is in the
  // log: with no starter to ask, no live-start line is written.
  const Response response = post(kKey, "");
  EXPECT_EQ(response.status, 403U);
  EXPECT_EQ(response.body,
            R"({"error":{"code":"LOCAL_LIVE_START_DISABLED","details":{"reason":"games_start_live_off"},"message":"games cannot start the live"}})");
  EXPECT_EQ(capture.sink().count("local_api.live_start"), 0U);
}

TEST_F(LiveStart, OutcomesAndRequestIds) {
  std::string sixty_four;
  // The letter takes two bytes in UTF-8, so this makes 64 characters but 128 bytes. It is
  // accepted, which shows that the limit counts characters.
  for (int i = 0; i < 64; ++i) sixty_four += "\u00e9";
  struct Case {
    const char* name;
    LiveStartOutcome outcome;
    std::string body;
    unsigned status;
    std::string answer;
  };
  // A request id is echoed only when it is a non-empty string of at most 64 characters. An empty
  // string, a number, 65 characters, an array or a body that is not JSON gives null, and the start
  // still goes ahead. An unknown live id also becomes null, whereas an empty failure reason stays
  // an empty string.
  const Case cases[] = {
      {"starting, empty body", live_start::Starting{}, "", 200,
       R"({"live_id":null,"request_id":null,"status":"starting"})"},
      {"already live with a short id", live_start::AlreadyLive{"0190c000-0000-7000-8000-000000000001"},
       R"({"request_id":"r1","other":1})", 200,
       R"({"live_id":"0190c000-0000-7000-8000-000000000001","request_id":"r1","status":"already_live"})"},
      {"already live, id unknown", live_start::AlreadyLive{}, R"({"request_id":""})", 200,
       R"({"live_id":null,"request_id":null,"status":"already_live"})"},
      {"a number", live_start::Starting{}, R"({"request_id":5})", 200,
       R"({"live_id":null,"request_id":null,"status":"starting"})"},
      {"65 characters", live_start::Starting{}, R"({"request_id":")" + std::string(65, 'a') + R"("})", 200,
       R"({"live_id":null,"request_id":null,"status":"starting"})"},
      {"64 two-byte characters", live_start::Starting{}, R"({"request_id":")" + sixty_four + R"("})", 200,
       R"({"live_id":null,"request_id":")" + sixty_four + R"(","status":"starting"})"},
      {"an array", live_start::Starting{}, R"(["r1"])", 200, R"({"live_id":null,"request_id":null,"status":"starting"})"},
      {"no JSON", live_start::Starting{}, "request_id=r1", 200,
       R"({"live_id":null,"request_id":null,"status":"starting"})"},
      {"disabled", live_start::Disabled{}, R"({"request_id":"r1"})", 403,
       R"({"error":{"code":"LOCAL_LIVE_START_DISABLED","details":{"reason":"games_start_live_off"},"message":"games cannot start the live"}})"},
      {"failed without a reason", live_start::Failed{""}, R"({"request_id":"r1"})", 409,
       R"({"error":{"code":"LOCAL_LIVE_START_FAILED","details":{"reason":""},"message":"live start failed"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, so that the starter set below is the only one its slot has seen.
    // keys_ is shared by all cases.
    LocalApiState state{{}, ports(), {}};
    auto starter = std::make_shared<ScriptedStarter>(c.outcome);
    ASSERT_TRUE(state.live_starter.set(starter));
    // Opened inside the loop, so the count of one below covers this case alone.
    log::ScopedCapture capture;
    Request request;
    request.headers.push_back({"x-api-key", kKey});
    request.body = c.body;
    Handler handler = live_start_handler(state, keys_);
    const PathParams params;
    const Response response = async::block_on(runtime_, handler(request, params));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.answer);
    // The starter is asked exactly once in every case, the refusing ones and those with an
    // unusable body included.
    ASSERT_EQ(starter->requests.size(), 1U);
    EXPECT_EQ(starter->requests[0].via, "http");
    // Name and platform come from the resolved key; nothing in the request states them.
    EXPECT_EQ(starter->requests[0].game_name, "Racer");
    EXPECT_EQ(starter->requests[0].platform, GamePlatform::Roblox);
    const auto logged = capture.sink().events_with_key("local_api.live_start");
    // Every outcome is logged once, Disabled and Failed as well, with the game the key belongs to.
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_EQ(logged[0].text("via"), "http");
    EXPECT_EQ(logged[0].text("game_id"), "0190a000-0000-7000-8000-00000000000a");
  }
}

}  // namespace
}  // namespace live_start_test
}  // namespace qv::local_api
