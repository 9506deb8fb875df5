// tests/ws_transport_test.cpp - the client over real sockets: the Beast WebSocket and the control
// API against the fake cloud on 127.0.0.1 (plain and TLS), with short durations in the client's
// configuration. Waits are bounded waits for an outcome, never sleeps.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/control_channel/client.hpp"
#include "qv/control_channel/control_api.hpp"
#include "qv/control_channel/ws_transport.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "scripted_transport.hpp"

namespace qv::control_channel {
namespace ws_transport_test {
namespace {

using Kind = ConnectionStatus::Kind;
using qv::testing::WsConnectionRecord;
using qv::testing::WsConnectionScript;
using Seen = std::vector<WsConnectionRecord>;

constexpr auto kLimit = std::chrono::seconds(10);
const std::string kPing = R"({"v":1,"type":"ping","id":"p","data":{"ts":9}})";

bool has_type(const std::string& text, std::string_view type) {
  return text.find(R"("type":")" + std::string(type) + "\"") != std::string::npos;
}

class WsTransportTest : public ::testing::Test {
 protected:
  explicit WsTransportTest(qv::testing::FakeCloudOptions options = {}) : cloud_(options) {}

  void start(ClientConfig config, std::string ca_file = {}) {
    config.api_base = cloud_.base_url();
    config.agent_version = "0.1.44153";
    auto api = std::make_shared<ControlApi>(config.api_base, config.agent_version, ControlApiOptions{5'000, 15'000, ca_file});
    auto connector = make_ws_connector(WsTransportOptions{ca_file});
    client_.emplace(ClientParts{config, &clock_, connector, api, tokens_, summaries_, unsent_, inbound_});
    handle_.emplace(client_->handle());
    task_ = runtime_.spawn(client_->run(), "control-client");
  }
  static ClientConfig fast() {
    ClientConfig config;
    config.watchdog_timeout_ms = 10'000;  // tests of the watchdog set a short one
    config.heartbeat_interval_ms = 60'000;
    config.ws_retry_interval_ms = 60'000;
    config.backoff_unit_ms = 1;  // backoff delays in milliseconds
    return config;
  }
  // Waits (bounded) until the client publishes `kind`.
  bool reaches(Kind kind) {
    std::promise<void> reached;
    auto future = reached.get_future();
    auto watch = handle_->status();
    runtime_.spawn([](async::WatchReceiver<ConnectionStatus> rx, Kind wanted, std::promise<void> done) -> boost::asio::awaitable<void> {
      ConnectionStatus now = rx.get();
      while (now.kind != wanted) {
        std::optional<ConnectionStatus> next = co_await rx.changed();
        if (!next) co_return;
        now = *next;
      }
      done.set_value();
    }(watch, kind, std::move(reached)));
    return future.wait_for(kLimit) == std::future_status::ready;
  }
  // Waits (bounded) until the inbound broadcast has carried `count` messages; their types.
  std::vector<std::string> delivered(std::size_t count) {
    std::promise<std::vector<std::string>> got;
    auto future = got.get_future();
    runtime_.spawn([](async::BroadcastReceiver<ServerMessage> rx, std::size_t wanted,
                      std::promise<std::vector<std::string>> out) -> boost::asio::awaitable<void> {
      std::vector<std::string> types;
      while (types.size() < wanted) {
        async::BroadcastItem<ServerMessage> item = co_await rx.recv();
        if (std::holds_alternative<async::Closed>(item)) break;
        if (auto* message = std::get_if<ServerMessage>(&item)) types.emplace_back(message_type(*message));
      }
      out.set_value(std::move(types));
    }(received_, count, std::move(got)));
    if (future.wait_for(kLimit) != std::future_status::ready) return {};
    return future.get();
  }
  void shutdown() {
    std::promise<void> stopped;
    auto done = stopped.get_future();
    runtime_.spawn([](ClientHandle handle, std::promise<void> out) -> boost::asio::awaitable<void> {
      co_await handle.shutdown();
      out.set_value();
    }(*handle_, std::move(stopped)));
    ASSERT_EQ(done.wait_for(kLimit), std::future_status::ready);
  }
  std::vector<std::string> logged_errors(std::string_view key) {
    std::vector<std::string> errors;
    for (const auto& event : logs_.sink().events_with_key(key)) errors.push_back(event.text("error"));
    return errors;
  }

  log::ScopedCapture logs_;
  qv::testing::FakeCloud cloud_;
  qv::testing::WsEndpoint control_ = cloud_.websocket("/v1/agent/control");
  async::SystemClock clock_;
  std::shared_ptr<testing::FakeTokens> tokens_ = std::make_shared<testing::FakeTokens>();
  std::shared_ptr<testing::FakeSummaries> summaries_ = std::make_shared<testing::FakeSummaries>();
  std::shared_ptr<testing::CollectedReports> unsent_ = std::make_shared<testing::CollectedReports>();
  async::BroadcastSender<ServerMessage> inbound_ = async::broadcast<ServerMessage>(64);
  async::BroadcastReceiver<ServerMessage> received_ = inbound_.subscribe();
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};  // declared last: stopped first
  std::optional<ControlClient> client_;
  std::optional<ClientHandle> handle_;
  async::TaskHandle task_;
};

TEST_F(WsTransportTest, HandshakeCarriesTheUrlAndTheThreeHeadersAndTheHelloGoesFirst) {
  start(fast());
  ASSERT_TRUE(reaches(Kind::ConnectedWs));
  const auto seen = control_.connections();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].target, "/v1/agent/control");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(seen[0].header("User-Agent"), "Quorvane-Agent/0.1.44153");
  auto request_id = Uuid::parse_canonical(seen[0].header("X-Request-Id").value_or(""));
  ASSERT_TRUE(request_id.has_value());
  EXPECT_EQ(request_id->version(), 7U);
  ASSERT_FALSE(seen[0].received.empty());
  EXPECT_TRUE(has_type(seen[0].received[0], "hello"));
}

TEST_F(WsTransportTest, EarlyMessagesAreDeliveredAndAPingIsAnsweredWithItsTs) {
  control_.script(WsConnectionScript{
      .before_hello = {R"({"v":1,"type":"config.changed","id":"c","data":{"game_id":"0190a8b2-0000-7000-8000-00000000000a","config_version":2}})"},
      .after_hello = {kPing}});
  start(fast());
  EXPECT_EQ(delivered(3), (std::vector<std::string>{"config.changed", "hello", "ping"}));
  ASSERT_TRUE(control_.wait_for([](const Seen& seen) { return !seen.empty() && seen[0].received.size() >= 2; }));
  const std::string pong = control_.connections()[0].received[1];
  EXPECT_TRUE(has_type(pong, "pong"));
  EXPECT_NE(pong.find(R"("data":{"ts":9})"), std::string::npos);
}

TEST_F(WsTransportTest, PushedFramesReachTheBusWhileTheSessionRuns) {
  start(fast());
  ASSERT_TRUE(reaches(Kind::ConnectedWs));
  control_.push(R"({"v":1,"type":"session.ended","id":"e","data":{"reason":"account_deleted"}})");
  EXPECT_EQ(delivered(2), (std::vector<std::string>{"hello", "session.ended"}));
}

TEST_F(WsTransportTest, AServerThatNeverSaysHelloTripsTheWatchdog) {
  control_.script(WsConnectionScript{.answer_hello = false});
  ClientConfig config = fast();
  config.watchdog_timeout_ms = 300;
  start(config);
  ASSERT_TRUE(reaches(Kind::Offline));
  const auto errors = logged_errors("control.connect_failed");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "Watchdog");
}

TEST_F(WsTransportTest, ASilentOpenSessionTripsTheWatchdogAndTheClientReconnects) {
  ClientConfig config = fast();
  config.watchdog_timeout_ms = 300;
  start(config);
  ASSERT_TRUE(control_.wait_for([](const Seen& seen) { return seen.size() >= 2; }));
  EXPECT_FALSE(logs_.sink().events_with_key("control.watchdog").empty());
}

TEST_F(WsTransportTest, CloseCodesDecideBetweenRevokeAndImmediateReconnect) {
  tokens_->refreshed = {"token-2"};
  control_.script(WsConnectionScript{.close_after = {{4001, "token"}}});
  control_.script(WsConnectionScript{.close_after = {{4003, "revoked"}}});
  start(fast());
  ASSERT_TRUE(reaches(Kind::SessionRevoked));
  const auto seen = control_.connections();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer token-2");
  EXPECT_TRUE(logs_.sink().events_with_key("control.connect_failed").empty());
}

TEST_F(WsTransportTest, ARefusedUpgradeIsAnHttpFailure) {
  control_.script(WsConnectionScript{.refuse_status = 503});
  start(fast());
  ASSERT_TRUE(reaches(Kind::Offline));
  const auto errors = logged_errors("control.connect_failed");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "Http(503)");
}

TEST_F(WsTransportTest, ShutdownSendsClose1000Logout) {
  start(fast());
  ASSERT_TRUE(reaches(Kind::ConnectedWs));
  shutdown();
  ASSERT_TRUE(control_.wait_for([](const Seen& seen) { return seen[0].closed; }));
  EXPECT_EQ(control_.connections()[0].close_code, 1000);
  EXPECT_EQ(control_.connections()[0].close_reason, "logout");
  EXPECT_FALSE(logs_.sink().events_with_key("control.shutdown").empty());
}

TEST_F(WsTransportTest, LongPollPostsTheHelloFirstThenHoldsPollsWithWait25AndDeliversWhatArrives) {
  cloud_.on("POST", "/v1/agent/control/messages").reply(200, "{}");
  auto polls = cloud_.long_poll("/v1/agent/control/poll", 5'000);
  ClientConfig config = fast();
  config.start_with_long_poll = true;
  start(config);
  ASSERT_TRUE(reaches(Kind::ConnectedLongPoll));
  ASSERT_TRUE(cloud_.wait_for_requests(2));
  polls.push(kPing);
  EXPECT_EQ(delivered(1), (std::vector<std::string>{"ping"}));
  const auto requests = cloud_.requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_TRUE(has_type(requests[0].body, "hello"));
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[1].target, "/v1/agent/control/poll?wait=25");
}

TEST_F(WsTransportTest, ARefusedPollForcesTheTokenAndPollsAgainWithoutGoingOffline) {
  tokens_->refreshed = {"token-2"};
  cloud_.on("POST", "/v1/agent/control/messages").reply(200, "{}");
  cloud_.on("GET", "/v1/agent/control/poll").reply(401).reply(200, "{}").delay_ms(2'000);
  ClientConfig config = fast();
  config.start_with_long_poll = true;
  start(config);
  ASSERT_TRUE(cloud_.wait_for_requests(3));
  const auto requests = cloud_.requests();
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer token-2");
  for (const auto& event : logs_.sink().events_with_key("control.status")) {
    EXPECT_EQ(event.text("status").find("Offline"), std::string::npos);
  }
}

TEST_F(WsTransportTest, LongPollRestoresTheWebSocketOnItsRetry) {
  cloud_.on("POST", "/v1/agent/control/messages").reply(200, "{}");
  auto polls = cloud_.long_poll("/v1/agent/control/poll", 5'000);
  ClientConfig config = fast();
  config.start_with_long_poll = true;
  config.ws_retry_interval_ms = 200;
  start(config);
  ASSERT_TRUE(reaches(Kind::ConnectedWs));
  EXPECT_FALSE(logs_.sink().events_with_key("control.longpoll.ws_restored").empty());
}

class WssTransportTest : public WsTransportTest {
 protected:
  WssTransportTest() : WsTransportTest(qv::testing::FakeCloudOptions{.tls = true}) {}
};

TEST_F(WssTransportTest, TheCloudIsReachedOnlyWithItsCertificateTrusted) {
  start(fast());
  ASSERT_TRUE(reaches(Kind::Offline));
  const auto errors = logged_errors("control.connect_failed");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("certificate verify failed"), std::string::npos) << errors[0];
  EXPECT_TRUE(control_.connections().empty());
}

TEST_F(WssTransportTest, WithTheCertificateTrustedTheSocketAndTheApiWork) {
  start(fast(), cloud_.ca_file());
  ASSERT_TRUE(reaches(Kind::ConnectedWs));
  cloud_.on("GET", "/v1/x").reply(200, R"({"ok":true})");
  ControlApi trusting(cloud_.base_url(), "0.1.44153", ControlApiOptions{5'000, 15'000, cloud_.ca_file()});
  ControlApi distrusting(cloud_.base_url(), "0.1.44153");
  auto good = async::block_on(runtime_, trusting.send(ApiRequest{.path = "/v1/x"}));
  ASSERT_TRUE(good.has_value()) << good.error().display();
  EXPECT_EQ(*good, json::Value::parse(R"({"ok":true})"));
  auto refused = async::block_on(runtime_, distrusting.send(ApiRequest{.path = "/v1/x"}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ControlApiError::Kind::Network);
}

TEST(DecodeMessages, AnswersAndTheirFailures) {
  const std::string ping = R"({"v":1,"type":"ping","id":"p","data":{"ts":1}})";
  struct Case {
    std::string body;
    std::size_t messages;
    std::string error;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"{}", 0, ""},
      {R"({"messages":null})", 0, ""},
      {"[1]", 0, ""},
      {R"({"messages":[)" + ping + "," + ping + R"(],"server_time":"t"})", 2, ""},
      {R"({"messages":[)" + ping + R"(,{"v":2,"type":"ping","id":"q","data":{"ts":1}}]})", 0,
       "respuesta no reconocida: versión de sobre no soportada: 2"},
      {"{", 0, "respuesta no reconocida: "},
  };
  for (const Case& c : cases) {
    auto decoded = decode_messages(c.body);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.has_value()) << c.body;
      EXPECT_EQ(decoded->size(), c.messages) << c.body;
      continue;
    }
    ASSERT_FALSE(decoded.has_value()) << c.body;
    EXPECT_TRUE(decoded.error().display().starts_with(c.error)) << decoded.error().display();
  }
}

TEST(ControlApiCalls, AnswersErrorsAndTheLongPollWait) {
  qv::testing::FakeCloud cloud;
  cloud.on("GET", "/a").reply(503, R"({"error":{"code":"MAINTENANCE","details":{"retry":5}}})");
  cloud.on("GET", "/b").reply(502, "<html>bad gateway</html>").header("Content-Type", "text/html");
  cloud.on("GET", "/c").reply(200, "not json");
  cloud.on("GET", "/v1/agent/control/poll").reply(200, "{}");
  async::Runtime runtime{async::RuntimeOptions{2, 2}};
  ControlApi api(cloud.base_url(), "0.1.44153");

  auto first = async::block_on(runtime, api.send(ApiRequest{.path = "/a"}));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().display(), "HTTP 503 MAINTENANCE");
  EXPECT_EQ(first.error().details, json::Value::parse(R"({"retry":5})"));
  auto second = async::block_on(runtime, api.send(ApiRequest{.path = "/b"}));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), "HTTP 502 ");
  EXPECT_TRUE(second.error().details.is_null());
  auto third = async::block_on(runtime, api.send(ApiRequest{.path = "/c"}));
  ASSERT_FALSE(third.has_value());
  EXPECT_EQ(third.error().kind, ControlApiError::Kind::Decode);

  auto polled = async::block_on(runtime, api.poll("tok", 40));
  ASSERT_TRUE(polled.has_value());
  const auto requests = cloud.requests();
  EXPECT_EQ(requests.back().target, "/v1/agent/control/poll?wait=25");
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer tok");
  EXPECT_EQ(requests.back().header("User-Agent"), "Quorvane-Agent/0.1.44153");
  EXPECT_TRUE(Uuid::parse_canonical(requests.back().header("X-Request-Id").value_or("")).has_value());

  ControlApi remote("http://example.com", "0.1.44153");
  auto refused = async::block_on(runtime, remote.send(ApiRequest{.path = "/a"}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ControlApiError::Kind::Network);
  auto injected = async::block_on(runtime, api.send(ApiRequest{.path = "/a", .token = "x\r\nEvil: 1"}));
  ASSERT_FALSE(injected.has_value());
  EXPECT_EQ(injected.error().kind, ControlApiError::Kind::Network);
}

}  // namespace
}  // namespace ws_transport_test
}  // namespace qv::control_channel
