// tests/browser/cdp_client_test.cpp - the DevTools client against a WebSocket peer on 127.0.0.1.
#include "qv/tiktok_capture/browser/cdp_client.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "devtools_peer.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"

namespace qv::tiktok_capture {
namespace cdp_client_test {
namespace {

using json::Value;
using testing::ClientLoop;
using testing::DevToolsPeer;
using testing::eventually;
using CallResult = std::expected<Value, CaptureError>;

// Runs the client on its own loop while the test body plays the browser through the peer: it
// starts a call, reads the request, sends a reply and then collects the result. Most tests use the
// system clock; the timeout test passes a virtual one.
class CdpClientTest : public ::testing::Test {
 protected:
  CdpClient connect(async::Clock& clock, CdpOptions options = {}) {
    auto client = loop_.run(CdpClient::connect(peer_.url(), clock, options));
    EXPECT_TRUE(client.has_value()) << client.error().message();
    return std::move(*client);
  }
  CdpClient connect() { return connect(clock_); }

  // Returns while the call is still waiting. The reply is sent by the test itself, so waiting for
  // the result here would block until the timeout.
  std::future<CallResult> start_call(const CdpClient& client, std::string method,
                                     std::optional<std::string> session = std::nullopt) {
    return loop_.start(client.call(std::move(method), Value::object(), std::move(session)));
  }

  // Every event queued so far, once a call answered after them has returned.
  std::vector<CdpEvent> drain(CdpEvents& events) {
    std::vector<CdpEvent> out;
    while (auto event = events.try_recv()) out.push_back(std::move(*event));
    return out;
  }

  ClientLoop loop_;
  async::SystemClock clock_;
  DevToolsPeer peer_;
};

// Two clients connect in turn to the same peer, and ids start at 1 again for the second because
// each client counts its own. Requests are compared as raw text, which also fixes the key order.
TEST_F(CdpClientTest, NumbersRequestsFromOneOnEveryConnectionAndWritesKeysInOrder) {
  for (int connection = 0; connection < 2; ++connection) {
    CdpClient client = connect();
    auto browser_level = start_call(client, "Target.getTargets");
    EXPECT_EQ(peer_.next_text(), R"({"id":1,"method":"Target.getTargets","params":{}})");
    peer_.send(R"({"id":1,"result":{"targetInfos":[]}})");
    EXPECT_EQ(browser_level.get(), CallResult(Value{{"targetInfos", Value::array()}}));

    auto page_level = start_call(client, "Page.enable", "S-1");
    EXPECT_EQ(peer_.next_text(), R"({"id":2,"method":"Page.enable","params":{},"sessionId":"S-1"})");
    peer_.send(R"({"id":2,"result":{}})");
    EXPECT_TRUE(page_level.get().has_value());
    // Listed by name, not in call order: Page.enable was called second and comes first.
    EXPECT_EQ(client.methods_used(), (std::vector<std::string>{"Page.enable", "Target.getTargets"}));
  }
  EXPECT_EQ(peer_.connections(), 2u);
}

TEST_F(CdpClientTest, RepliesBecomeResultsOrTheErrorTexts) {
  struct Case {
    const char* reply;  // "{id}" is replaced by the request id
    std::optional<Value> result;
    const char* error;
  };
  // A missing result reads as null, while an error wins over a result sent with it, as in the last
  // case. An error without a message text falls back to "error".
  const std::vector<Case> cases{
      {R"({"id":{id},"result":{"frameId":"F"}})", Value{{"frameId", "F"}}, nullptr},
      {R"({"id":{id},"result":5})", Value(5), nullptr},
      {R"({"id":{id}})", Value(), nullptr},
      {R"({"id":{id},"error":{"code":-32000,"message":"No target with given id"}})", std::nullopt,
       "Page.navigate: No target with given id"},
      {R"({"id":{id},"error":{"code":-32000}})", std::nullopt, "Page.navigate: error"},
      {R"({"id":{id},"error":"boom","result":{}})", std::nullopt, "Page.navigate: error"},
  };
  CdpClient client = connect();
  for (const Case& c : cases) {
    auto call = start_call(client, "Page.navigate");
    const Value request = peer_.next_request();
    std::string reply = c.reply;
    // The 4 is the length of "{id}". All cases share one client, so the id has to be taken from
    // the request: the third case is answered under id 3.
    reply.replace(reply.find("{id}"), 4, std::to_string(request["id"].get<std::uint64_t>()));
    peer_.send(reply);
    const CallResult result = call.get();
    if (c.result) {
      EXPECT_EQ(result, CallResult(*c.result)) << c.reply;
    } else {
      ASSERT_FALSE(result.has_value()) << c.reply;
      EXPECT_EQ(result.error(), CaptureError::cdp(c.error)) << c.reply;
    }
  }
}

TEST_F(CdpClientTest, DeliversEventsInOrderAndIgnoresWhatIsNeitherReplyNorEvent) {
  CdpClient client = connect();
  auto events = client.take_events();
  ASSERT_TRUE(events.has_value());
  // The event stream can be taken once; a second request gets nothing.
  EXPECT_FALSE(client.take_events().has_value());

  // The id is a string, not a number, so this is no reply, and its method makes it an event.
  peer_.send(R"({"id":"7","method":"A.one","params":{"k":1}})");
  peer_.send(R"({"id":-1})");
  peer_.send(R"({"id":1.5})");
  peer_.send(R"({})");
  peer_.send("not json");
  peer_.send("[1,2]");
  peer_.send(R"({"method":5})");
  // The text would be a valid event, but it arrives as a binary message and is ignored.
  peer_.send_binary(R"({"method":"Binary.ignored"})");
  // A session id that is not a string counts as absent; the event itself is still delivered.
  peer_.send(R"({"method":"B.two","sessionId":7})");
  peer_.send(R"({"method":"C.three","sessionId":"S","params":{"a":true}})");
  // Serves as a fence: messages are handled in order, so once this reply is in, everything sent
  // before it has been queued or ignored.
  auto call = start_call(client, "Runtime.enable");
  peer_.send(R"({"id":1,"result":{}})");
  ASSERT_TRUE(call.get().has_value());

  const std::vector<CdpEvent> received = drain(*events);
  // Of the ten messages sent before the reply, only A.one, B.two and C.three are events.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "A.one");
  EXPECT_EQ(received[0].params, Value({{"k", 1}}));
  EXPECT_EQ(received[1].method, "B.two");
  EXPECT_EQ(received[1].session_id, std::nullopt);
  EXPECT_TRUE(received[1].params.is_null());
  EXPECT_EQ(received[2].method, "C.three");
  EXPECT_EQ(received[2].session_id, "S");
  EXPECT_FALSE(client.is_closed());
}

// Sends a real encoded chat frame, so the test covers the path from the Base64 payload to the
// decoded messages attached to the event.
TEST_F(CdpClientTest, ABinaryWebSocketFrameEventArrivesWithItsFrameDecoded) {
  CdpClient client = connect();
  auto events = client.take_events();
  ASSERT_TRUE(events.has_value());
  const std::string chat =
      qv::testing::webcast::chat_message({.base = {.message_id = 41, .room_id = 7}, .content = "hola"});
  const std::string frame = qv::testing::webcast::msg_frame({{"WebcastChatMessage", chat}});
  const Value params{{"requestId", "R1"},
                     {"response", {{"opcode", 2}, {"payloadData", text::base64_encode(text::as_bytes(frame))}}}};
  peer_.send(Value{{"method", "Network.webSocketFrameReceived"}, {"sessionId", "S"}, {"params", params}}.dump());
  peer_.send(R"({"method":"Network.webSocketFrameSent","params":{"requestId":"R1"}})");
  auto call = start_call(client, "Runtime.enable");
  peer_.send(R"({"id":1,"result":{}})");
  ASSERT_TRUE(call.get().has_value());

  const std::vector<CdpEvent> received = drain(*events);
  ASSERT_EQ(received.size(), 2u);
  // Decoding ahead adds the frame and leaves the params whole, payload included.
  EXPECT_EQ(received[0].params, params);
  ASSERT_NE(received[0].frame, nullptr);
  ASSERT_TRUE(received[0].frame->messages().has_value());
  ASSERT_EQ(received[0].frame->messages()->size(), 1u);
  EXPECT_EQ(received[0].frame->messages()->at(0).method, "WebcastChatMessage");
  EXPECT_EQ(received[0].frame->messages()->at(0).id, 41u);
  // The sent-frame event goes through the same client but gets no frame: only received ones are
  // decoded.
  EXPECT_EQ(received[1].frame, nullptr);
}

TEST_F(CdpClientTest, ClosingTheSocketFailsEveryWaitingCallAndEndsTheEventsAfterTheQueuedOnes) {
  CdpClient client = connect();
  auto events = client.take_events();
  std::vector<std::future<CallResult>> calls;
  for (const char* method : {"Page.enable", "Network.enable", "Page.reload"}) calls.push_back(start_call(client, method));
  // Waits until all three requests have reached the peer, so that the calls are in flight when the
  // socket closes.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer_.next_text().has_value());
  // Sent before the close, so it must still be readable after it.
  peer_.send(R"({"method":"Page.frameNavigated","params":{}})");
  peer_.close();

  EXPECT_EQ(calls[0].get(), CallResult(std::unexpected(CaptureError::cdp("Page.enable: conexión cerrada"))));
  EXPECT_EQ(calls[1].get(), CallResult(std::unexpected(CaptureError::cdp("Network.enable: conexión cerrada"))));
  EXPECT_EQ(calls[2].get(), CallResult(std::unexpected(CaptureError::cdp("Page.reload: conexión cerrada"))));
  EXPECT_TRUE(client.is_closed());
  auto first = loop_.run(events->recv());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->method, "Page.frameNavigated");
  // After the queued event the stream reports its end, which is how a reader learns that the
  // connection is gone.
  EXPECT_FALSE(loop_.run(events->recv()).has_value());

  // A call begun after the close fails with the same text at once instead of waiting for its
  // timeout.
  EXPECT_EQ(start_call(client, "Page.navigate").get(),
            CallResult(std::unexpected(CaptureError::cdp("Page.navigate: conexión cerrada"))));
}

TEST_F(CdpClientTest, ATimedOutCallFailsWithItsMethodAndItsLateReplyIsDropped) {
  async::VirtualClock clock;
  CdpClient client = connect(clock);
  auto late = start_call(client, "Runtime.evaluate");
  ASSERT_TRUE(peer_.next_text().has_value());
  // The clock may move only once the call sleeps on it; a timer set after the advance would count
  // from the later time and not be due when expected.
  ASSERT_TRUE(eventually([&] { return clock.sleepers() == 1; }));
  // 9,999 ms leave the call waiting and one more completes the default timeout of 10,000 ms, which
  // pins the exact limit.
  clock.advance(9'999);
  EXPECT_EQ(late.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock.advance(1);
  EXPECT_EQ(late.get(), CallResult(std::unexpected(CaptureError::cdp_timeout("Runtime.evaluate"))));

  // Id 1 has no waiting call any more. The next request takes id 2, so this late answer cannot be
  // mistaken for its reply.
  peer_.send(R"({"id":1,"result":{"late":true}})");
  auto next = start_call(client, "Page.enable");
  EXPECT_EQ(peer_.next_request()["id"], 2);
  peer_.send(R"({"id":2,"result":{"second":true}})");
  EXPECT_EQ(next.get(), CallResult(Value{{"second", true}}));
}

// Keeps 40 calls in flight at once and answers them in reverse, so replies have to be matched by
// id and not by arrival.
TEST_F(CdpClientTest, ConcurrentCallsGetDistinctIdsAndTheirOwnReplies) {
  CdpClient client = connect();
  constexpr int kCalls = 40;
  std::vector<std::future<CallResult>> calls;
  for (int i = 0; i < kCalls; ++i) calls.push_back(start_call(client, "Runtime.evaluate"));
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < kCalls; ++i) ids.push_back(peer_.next_request()["id"].get<std::uint64_t>());
  std::sort(ids.begin(), ids.end());
  // std::unique returns the end only when there are no duplicates. With 40 distinct ids, the
  // lowest 1 and the highest 40, they are exactly 1 to 40.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), static_cast<std::uint64_t>(kCalls));
  // Each reply carries its own id as the result, which lets the results be compared with the
  // requests afterwards.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) peer_.send_json(Value{{"id", *it}, {"result", {{"echo", *it}}}});
  std::vector<std::uint64_t> echoed;
  for (auto& call : calls) echoed.push_back(call.get().value()["echo"].get<std::uint64_t>());
  std::sort(echoed.begin(), echoed.end());
  // Equal once sorted, so no reply was lost or given to two calls.
  EXPECT_EQ(echoed, ids);
}

TEST_F(CdpClientTest, AFullEventQueueDropsAndCountsEventsWithoutHoldingBackReplies) {
  CdpOptions options;
  options.event_capacity = 2;
  CdpClient client = connect(clock_, options);
  auto events = client.take_events();
  auto call = start_call(client, "Page.enable");
  ASSERT_TRUE(peer_.next_text().has_value());
  for (const char* method : {"E.one", "E.two", "E.three"}) peer_.send_json(Value{{"method", method}});
  peer_.send(R"({"id":1,"result":{}})");
  ASSERT_TRUE(call.get().has_value());
  EXPECT_EQ(client.dropped_events(), 1u);
  const auto received = drain(*events);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "E.one");
  EXPECT_EQ(received[1].method, "E.two");
}

// The 2,048 filler characters alone exceed the limit of 1,024 bytes. The waiting call fails as on
// any closed connection, and the client stays closed.
TEST_F(CdpClientTest, AMessageAboveTheLimitEndsTheConnection) {
  CdpOptions options;
  options.max_message_bytes = 1024;
  CdpClient client = connect(clock_, options);
  auto call = start_call(client, "Runtime.evaluate");
  ASSERT_TRUE(peer_.next_text().has_value());
  peer_.send(R"({"id":1,"result":{"value":")" + std::string(2048, 'x') + R"("}})");
  EXPECT_EQ(call.get(), CallResult(std::unexpected(CaptureError::cdp("Runtime.evaluate: conexión cerrada"))));
  EXPECT_TRUE(client.is_closed());
}

TEST_F(CdpClientTest, ConnectFailuresAreCdpErrors) {
  // Bound but not listening: a connection is refused, and no other program (a test running
  // beside this one) can take the port meanwhile, as it could a port that was just let go.
  boost::asio::ip::tcp::socket bound(loop_.io());
  bound.open(boost::asio::ip::tcp::v4());
  // Port 0 lets the system pick a free port, which is read back below.
  bound.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t refusing_port = bound.local_endpoint().port();
  auto refused = loop_.run(CdpClient::connect("ws://127.0.0.1:" + std::to_string(refusing_port) + "/x", clock_));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, CaptureErrorCode::Cdp);
  // Only checked for being present, as the text of a refused connection differs between systems.
  EXPECT_FALSE(refused.error().detail.empty());

  // One fault each: a host that is not loopback, a scheme other than ws, and no port. All three
  // give the same error.
  for (const char* url : {"ws://10.1.2.3:9222/devtools/browser/x", "http://127.0.0.1:9222/x", "ws://127.0.0.1/x"}) {
    auto rejected = loop_.run(CdpClient::connect(url, clock_));
    ASSERT_FALSE(rejected.has_value()) << url;
    EXPECT_EQ(rejected.error(), CaptureError::cdp("URL de DevTools no válida")) << url;
  }
}

// Four events are queued, and only the third has both the wanted method and the wanted session.
TEST_F(CdpClientTest, WaitForEventKeepsOtherEventsInTheBacklogInOrder) {
  CdpClient client = connect();
  auto events = client.take_events();
  peer_.send(R"({"method":"Page.loadEventFired","sessionId":"OTHER","params":{"timestamp":1}})");
  peer_.send(R"({"method":"Network.requestWillBeSent","sessionId":"S"})");
  peer_.send(R"({"method":"Page.loadEventFired","sessionId":"S"})");
  peer_.send(R"({"method":"Page.loadEventFired"})");
  auto call = start_call(client, "Page.enable");
  peer_.send(R"({"id":1,"result":{}})");
  ASSERT_TRUE(call.get().has_value());

  std::deque<CdpEvent> backlog;
  // A timeout of 0 is enough, since the reply above shows that the events are already queued. The
  // match is consumed, the two before it move to the backlog, and the fourth stays in the stream.
  EXPECT_TRUE(loop_.run(wait_for_event(*events, backlog, "Page.loadEventFired", "S", clock_, 0)));
  ASSERT_EQ(backlog.size(), 2u);
  EXPECT_EQ(backlog[0].session_id, "OTHER");
  EXPECT_EQ(backlog[1].method, "Network.requestWillBeSent");

  // The browser-level event has no session id, so it does not match either.
  EXPECT_FALSE(loop_.run(wait_for_event(*events, backlog, "Page.loadEventFired", "S", clock_, 0)));
  // The backlog is added to, not cleared: two from the first wait and one from this one.
  ASSERT_EQ(backlog.size(), 3u);
  EXPECT_EQ(backlog[2].session_id, std::nullopt);

  peer_.close();
  // The stream ends with the connection, so the wait gives up then instead of lasting the full
  // 60,000 ms on the real clock.
  EXPECT_FALSE(loop_.run(wait_for_event(*events, backlog, "Page.loadEventFired", "S", clock_, 60'000)));
}

}  // namespace
}  // namespace cdp_client_test
}  // namespace qv::tiktok_capture
