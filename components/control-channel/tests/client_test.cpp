// tests/client_test.cpp - the run loop on the virtual clock: backoff, failures, revocation, the
// hello exchange, the session, shutdown and what happens to messages no transport takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_core.hpp"
#include "client_harness.hpp"
#include "qv/control_channel/backoff.hpp"

namespace qv::control_channel {
namespace client_test {
namespace {

using testing::Harness;
using Kind = ConnectionStatus::Kind;

// The bases climb through 1, 2, 4, 8 and 16 seconds and then stay at 30, with jitter of at most
// 20% either way: base 16 allows 12800 to 19200 ms, base 30 allows 24000 to 36000 ms. Nine draws
// per seed cover the climb and four steps on the ceiling.
TEST(Backoff, DelaysFollowTheTableWithJitterAndTheSeedFixesTheSequence) {
  for (const std::uint64_t seed : {0ULL, 42ULL, 0x8000000000000000ULL}) {
    Backoff backoff(seed);
    Backoff again(seed);
    const std::uint64_t bases[] = {1, 2, 4, 8, 16, 30, 30, 30, 30};
    for (const std::uint64_t b : bases) {
      const std::uint64_t delay = backoff.next_delay_ms();
      EXPECT_GE(delay, 800 * b) << seed;
      EXPECT_LE(delay, 1200 * b) << seed;
      // The twin has to draw exactly once per round; a missing or extra call would compare delays
      // from different steps of the sequence.
      EXPECT_EQ(again.next_delay_ms(), delay) << seed;
    }
  }
  Backoff a(1);
  Backoff b(2);
  EXPECT_NE(a.next_delay_ms(), b.next_delay_ms());
}

// Three failures count towards the switch: the 401, the unavailable token and the network error.
// The 4001 does not count, because it is retried at once without a backoff. After the third wait
// the client posts its hello over long poll instead of opening another socket.
TEST(ClientRunLoop, ThreeFailedAttemptsSwitchToLongPollOnTheFourthPass) {
  Harness h;
  h.connector->fail(WsError::http(401));
  // The empty entry lets the first pass reach the connector, where the 401 is scripted. The second
  // entry ends the next pass before it connects, so that pass adds no request and the total stays
  // at three.
  h.tokens->access_script = {std::nullopt, SessionError::unavailable("offline")};
  h.connector->fail(WsError::closed(4001));
  h.connector->fail(WsError::network("could not resolve to any address"));
  h.start();
  h.wait_out_backoff();  // after the 401
  h.wait_out_backoff();  // after the unavailable token; then the 4001 retries at once
  EXPECT_EQ(h.connector->requests.size(), 3U);
  EXPECT_TRUE(h.api->posts.empty());
  EXPECT_EQ(h.logs.count("control.connect_failed"), 1U);
  h.wait_out_backoff();  // after the network failure: three failures
  ASSERT_EQ(h.api->post_types().size(), 1U);
  EXPECT_EQ(h.api->post_types()[0], std::vector<std::string>{"hello"});
  EXPECT_EQ(h.api->last_wait_s, 25U);
  EXPECT_EQ(h.status().kind, Kind::ConnectedLongPoll);
  EXPECT_EQ(h.logs.count("control.longpoll.started"), 1U);
}

// The limit is strict: 30'500 ms resets, exactly 30'000 ms does not. Without a reset the second
// delay comes from the 2 s base, 1600 to 2400 ms; after one it is back at 800 to 1200 ms. The
// ranges do not meet, so neither case can pass for the other.
TEST(ClientRunLoop, OnlyASessionThatLivedLongerThanStableAfterResetsTheBackoff) {
  struct Case {
    std::int64_t lived_ms;
    bool resets;
  };
  for (const Case c : {Case{30'500, true}, Case{30'000, false}}) {
    Harness h;
    h.connector->fail(WsError::network("down"));
    auto socket = h.connector->accept();
    h.start();
    h.wait_out_backoff();
    socket->server_hello();
    h.loop.run();
    ASSERT_EQ(h.status().kind, Kind::ConnectedWs);
    // Both times are below the 40 s of silence that trip the watchdog, so it is the end of the
    // stream that closes the session here.
    h.advance(c.lived_ms);
    socket->push_end();
    h.loop.run();

    // Mirrors the client's own backoff: same seed, one draw for the failed connect, then a reset
    // only for the longer session. A different number of draws would leave it at another point of
    // the sequence.
    Backoff expected(testing::test_config().jitter_seed);
    static_cast<void>(expected.next_delay_ms());
    if (c.resets) expected.reset();
    ASSERT_EQ(h.status().kind, Kind::Offline);
    EXPECT_EQ(h.status().retry_in_ms, expected.next_delay_ms()) << c.lived_ms;
  }
}

// Equality takes in the retry time: the second offline(5) is swallowed, while offline(6) counts as
// new, giving two log entries for three calls. The run loop is not started, so it cannot publish a
// status of its own in between.
TEST(ClientRunLoop, EqualStatusIsPublishedAndLoggedOnce) {
  Harness h;
  auto [tx, rx] = async::unbounded<ClientCommand>();
  Core core(h.parts(testing::test_config()), std::move(rx));
  publish_status(core, ConnectionStatus::offline(5));
  publish_status(core, ConnectionStatus::offline(5));
  publish_status(core, ConnectionStatus::offline(6));
  EXPECT_EQ(h.logs.count("control.status"), 2U);
  EXPECT_EQ(core.status_tx.get(), ConnectionStatus::offline(6));
}

// A revocation can arrive as a token error, as close code 4003 while connecting, or as 4003 in an
// open session. The three routes must end alike: the run loop finishes, the event is logged once
// and the handle refuses further messages.
TEST(ClientRunLoop, ARevokedSessionEndsTheClientForGood) {
  enum class How { TokenEnded, CloseDuringConnect, CloseInSession };
  for (const How how : {How::TokenEnded, How::CloseDuringConnect, How::CloseInSession}) {
    Harness h;
    // Filled only on the in-session route. The null check below skips the session steps for the
    // other two, which have already ended when start() returns.
    std::shared_ptr<testing::SocketScript> socket;
    if (how == How::TokenEnded) h.tokens->access_script = {SessionError::ended()};
    if (how == How::CloseDuringConnect) h.connector->fail(WsError::closed(4003));
    if (how == How::CloseInSession) socket = h.connector->accept();
    h.start();
    if (socket) {
      socket->server_hello();
      h.loop.run();
      socket->push_close(4003);
      h.loop.run();
    }
    EXPECT_EQ(h.status().kind, Kind::SessionRevoked);
    EXPECT_TRUE(h.running->done());
    const auto attempts = h.connector->requests.size();
    // Ten minutes is far beyond the longest backoff of 36 s, so a retry that was still scheduled
    // would show up as an extra request.
    h.advance(600'000);
    EXPECT_EQ(h.connector->requests.size(), attempts);
    EXPECT_EQ(h.logs.count("control.session_revoked"), 1U);
    EXPECT_FALSE(h.handle.send(Pong{1}));
  }
}

TEST(ClientRunLoop, HelloKeepsTheFiftySmallestGamesAndTheSummaryDropsRepeats) {
  Harness h;
  // Filled from 60 down to 1, so that cutting off after the first 50 insertions would keep 60 to
  // 11. Finding 50 and missing 51 shows that the cut goes by the order of the ids.
  for (std::uint8_t n = 60; n > 0; --n) h.summaries->config_versions[testing::game(n)] = n;
  h.summaries->game_ids = {testing::game(1), testing::game(2), testing::game(1), testing::game(3)};
  auto socket = h.connector->accept();
  h.start();
  ASSERT_EQ(socket->sent.size(), 1U);
  const std::string& hello = socket->sent[0];
  EXPECT_NE(hello.find(testing::game(50).to_string()), std::string::npos);
  EXPECT_EQ(hello.find(testing::game(51).to_string()), std::string::npos);
  EXPECT_EQ(json::Value::parse(hello)["data"]["config_versions"].size(), 50U);

  socket->server_hello();
  h.loop.run();
  h.advance(30'000);
  ASSERT_EQ(socket->sent_types(), (std::vector<std::string>{"hello", "summary"}));
  const auto summary = json::Value::parse(socket->sent[1])["data"];
  // The list 1, 2, 1, 3 shrinks to 1, 2, 3: the first appearance keeps its place.
  EXPECT_EQ(summary["game_ids"], (json::Value{testing::game(1).to_string(), testing::game(2).to_string(),
                                              testing::game(3).to_string()}));
  // With no live reported, the key is left out altogether instead of being sent as null.
  EXPECT_FALSE(summary.contains("counters"));
}

// Messages that overtake the server's hello are handled as in a session: known ones are delivered
// in arrival order and the ping gets its pong. Broken JSON and an unknown type are logged and not
// delivered, and neither breaks off the exchange.
TEST(ClientRunLoop, TheHelloExchangeDeliversEarlyMessagesAndAnswersPings) {
  Harness h;
  auto socket = h.connector->accept();
  h.start();
  socket->push_text(R"({"v":1,"type":"config.changed","id":"a","data":{"game_id":")" + testing::game(1).to_string() +
                    R"(","config_version":2}})");
  socket->push_text(R"({"v":1,"type":"ping","id":"b","data":{"ts":77}})");
  socket->push_text("not json");
  socket->push_text(R"({"v":1,"type":"brand.new","id":"c","data":{}})");
  h.loop.run();
  // Traffic alone does not count as connected; the status changes when the server's hello arrives.
  EXPECT_EQ(h.status().kind, Kind::Connecting);
  socket->server_hello();
  h.loop.run();
  EXPECT_EQ(h.status().kind, Kind::ConnectedWs);
  EXPECT_EQ(h.delivered(), (std::vector<std::string>{"config.changed", "ping", "hello"}));
  ASSERT_EQ(socket->sent_types(), (std::vector<std::string>{"hello", "pong"}));
  EXPECT_EQ(json::Value::parse(socket->sent[1])["data"]["ts"], 77);
  EXPECT_EQ(h.logs.count("control.message.invalid"), 1U);
  EXPECT_EQ(h.logs.count("control.message.unknown_type"), 1U);
}

TEST(ClientRunLoop, SilenceOnAnOpenSessionTripsTheWatchdogAndPingsKeepItOpen) {
  Harness h;
  auto socket = h.connector->accept();
  h.start();
  socket->server_hello();
  h.loop.run();
  // Three gaps of 30 s add up to 90 s, more than twice the 40 s limit, so the session survives
  // only if incoming pings restart the watchdog.
  for (int i = 0; i < 3; ++i) {
    h.advance(30'000);
    socket->push_text(R"({"v":1,"type":"ping","id":"p","data":{"ts":1}})");
    h.loop.run();
  }
  EXPECT_EQ(h.status().kind, Kind::ConnectedWs);
  h.advance(40'000);
  EXPECT_EQ(h.logs.count("control.watchdog"), 1U);
  EXPECT_EQ(h.status().kind, Kind::Offline);
}

TEST(ClientRunLoop, ShutdownClosesTheSessionWithLogoutAndIsAcknowledged) {
  Harness h;
  auto socket = h.connector->accept();
  h.start();
  socket->server_hello();
  h.loop.run();
  auto stopping = h.loop.start(h.handle.shutdown());
  h.loop.run();
  EXPECT_TRUE(stopping.done());
  ASSERT_TRUE(socket->closed.has_value());
  EXPECT_EQ(*socket->closed, (std::pair<std::uint16_t, std::string>{1000, "logout"}));
  EXPECT_TRUE(h.running->done());
  EXPECT_EQ(h.logs.count("control.shutdown"), 1U);
  // The last status stays in place: a shutdown does not publish Offline.
  EXPECT_EQ(h.status().kind, Kind::ConnectedWs);
  // A second shutdown, made after the run loop has ended, must still complete; otherwise its
  // caller would wait forever.
  auto again = h.loop.start(h.handle.shutdown());
  h.loop.run();
  EXPECT_TRUE(again.done());
}

// Reports of a live or game session are handed back through the unsent store so that they are not
// lost. The summary is dropped with a log entry.
TEST(ClientRunLoop, ReportsQueuedWhileOfflineGoBackAndTheRestIsDropped) {
  Harness h;
  h.connector->fail(WsError::network("down"));
  h.start();
  ASSERT_EQ(h.status().kind, Kind::Offline);
  // True means the message was accepted into the queue, not that it was sent; the client is
  // offline here. After a revocation the same call returns false.
  EXPECT_TRUE(h.handle.send(LiveStarted{testing::game(9), "r", "u", false, "t"}));
  EXPECT_TRUE(h.handle.send(Summary{}));
  EXPECT_TRUE(h.handle.send(GameSessionEnded{testing::game(8), "t"}));
  h.loop.run();
  EXPECT_EQ(h.unsent->kinds, (std::vector<std::string>{"live.started", "game.session.ended"}));
  EXPECT_EQ(h.logs.count("control.send.dropped"), 1U);
}

// Close code 4001 forces a token refresh and an immediate reconnect. When the refresh yields the
// same token, a second 4001 goes to the normal backoff instead, which keeps a refused token from
// causing a tight reconnect loop.
TEST(ClientRunLoop, ARefusedTokenRetriesAtOnceOnlyOnce) {
  Harness h;
  auto first = h.connector->accept();
  auto second = h.connector->accept();
  h.start();
  first->server_hello();
  h.loop.run();
  first->push_close(4001);
  h.loop.run();
  // Reconnected at once with the token step forced; the source handed back the same token.
  EXPECT_EQ(h.connector->requests.size(), 2U);
  EXPECT_EQ(h.tokens->refresh_calls, 1);
  EXPECT_EQ(h.logs.count("control.status"), 2U);  // connected, then connecting again
  second->server_hello();
  h.loop.run();
  // The successful hello in between does not bring the immediate retry back; the token is still
  // the one already refused.
  second->push_close(4001);
  h.loop.run();
  EXPECT_EQ(h.status().kind, Kind::Offline);
  EXPECT_EQ(h.connector->requests.size(), 2U);
}

TEST(ClientRunLoop, ANewTokenAfterARefusalGetsItsOwnImmediateRetry) {
  Harness h;
  // Each refusal now finds a different token, so both closes are followed by an immediate
  // reconnect: one first request plus two retries make three, the last one carrying token-3.
  h.tokens->refreshed = {"token-2", "token-3"};
  auto first = h.connector->accept();
  auto second = h.connector->accept();
  auto third = h.connector->accept();
  h.start();
  first->server_hello();
  h.loop.run();
  first->push_close(4001);
  h.loop.run();
  second->server_hello();
  h.loop.run();
  second->push_close(4001);
  h.loop.run();
  EXPECT_EQ(h.connector->requests.size(), 3U);
  EXPECT_EQ(h.connector->requests[2].headers[0].second, "Bearer token-3");
  EXPECT_NE(h.status().kind, Kind::Offline);
}

TEST(ClientRunLoop, HandshakeCarriesTheTokenAgentAndRequestId) {
  Harness h;
  // The connect stays pending, so the request can be examined first and the same attempt can then
  // run into its time limit.
  h.connector->hang();
  h.start();
  ASSERT_EQ(h.connector->requests.size(), 1U);
  const WsRequest& request = h.connector->requests[0];
  EXPECT_EQ(request.url, "wss://cloud.test/v1/agent/control");
  ASSERT_EQ(request.headers.size(), 3U);
  EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer token-1"}));
  EXPECT_EQ(request.headers[1], (std::pair<std::string, std::string>{"User-Agent", "Quorvane-Agent/0.1.44153"}));
  EXPECT_EQ(request.headers[2].first, "X-Request-Id");
  auto id = Uuid::parse_canonical(request.headers[2].second);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->version(), 7U);
  // A connect that never answers fails with the watchdog 40 s after the attempt began.
  h.advance(39'999);
  EXPECT_EQ(h.status().kind, Kind::Connecting);
  h.advance(1);
  EXPECT_EQ(h.status().kind, Kind::Offline);
  EXPECT_EQ(h.logs.sink().events_with_key("control.connect_failed").at(0).text("error"), "Watchdog");
}

}  // namespace
}  // namespace client_test
}  // namespace qv::control_channel
