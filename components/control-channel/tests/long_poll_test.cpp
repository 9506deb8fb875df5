// tests/long_poll_test.cpp - long-poll mode on the virtual clock over the scripted API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_harness.hpp"

namespace qv::control_channel {
namespace long_poll_test {
namespace {

using testing::Harness;
using Kind = ConnectionStatus::Kind;
using Types = std::vector<std::string>;

ClientConfig long_poll_config() {
  ClientConfig config = testing::test_config();
  config.start_with_long_poll = true;
  return config;
}

LiveStarted report(std::uint8_t n) { return LiveStarted{testing::game(n), "r", "u", false, "t"}; }

TEST(LongPoll, PostsTheHelloFirstThenPollsForTwentyFiveSeconds) {
  Harness h(long_poll_config());
  h.start();
  ASSERT_EQ(h.api->post_types(), (std::vector<Types>{{"hello"}}));
  EXPECT_EQ(h.api->poll_tokens.size(), 1U);
  EXPECT_EQ(h.api->last_wait_s, 25U);
  EXPECT_EQ(h.status().kind, Kind::ConnectedLongPoll);

  static_cast<void>(h.api->poll_answers->try_send(std::vector<ServerMessage>{Ping{3}, ConfigChanged{}}));
  h.loop.run();
  EXPECT_EQ(h.delivered(), (Types{"ping", "config.changed"}));
  EXPECT_EQ(h.api->poll_tokens.size(), 2U);
}

TEST(LongPoll, QueuedMessagesGoOutInPostsOfAtMostTwenty) {
  Harness h(long_poll_config());
  h.start();
  for (std::uint8_t n = 0; n < 25; ++n) ASSERT_TRUE(h.handle.send(report(n)));
  h.loop.run();
  const auto posts = h.api->post_types();
  ASSERT_EQ(posts.size(), 3U);
  EXPECT_EQ(posts[1].size(), 20U);
  EXPECT_EQ(posts[2].size(), 5U);
}

TEST(LongPoll, HeartbeatPostsASummaryEveryPeriod) {
  Harness h(long_poll_config());
  h.start();
  h.advance(30'000);
  h.advance(30'000);
  EXPECT_EQ(h.api->post_types(), (std::vector<Types>{{"hello"}, {"summary"}, {"summary"}}));
}

TEST(LongPoll, AFailedBatchSendsItsReportsBackAndTheHelloGoesFirstAgain) {
  Harness h(long_poll_config());
  h.api->post_answers = {std::vector<ServerMessage>{},
                         std::unexpected(ControlApiError{ControlApiError::Kind::Network, "reset", 0, {}, nullptr})};
  h.start();
  ASSERT_TRUE(h.handle.send(LiveEnded{testing::game(1), "user_stop", "t"}));
  ASSERT_TRUE(h.handle.send(Pong{4}));
  h.loop.run();
  EXPECT_EQ(h.unsent->kinds, Types{"live.ended"});
  EXPECT_EQ(h.logs.count("control.send.dropped"), 1U);
  EXPECT_EQ(h.api->post_types(), (std::vector<Types>{{"hello"}, {"live.ended", "pong"}, {"hello"}}));
}

TEST(LongPoll, ARefusedPollForcesTheTokenAndPollsAgainAtOnceOncePerToken) {
  Harness h(long_poll_config());
  h.tokens->refreshed = {"token-2"};
  h.start();
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(401))));
  h.loop.run();
  EXPECT_EQ(h.tokens->refresh_calls, 1);
  EXPECT_EQ(h.api->poll_tokens, (Types{"token-1", "token-2"}));
  EXPECT_EQ(h.status().kind, Kind::ConnectedLongPoll);
  EXPECT_EQ(h.logs.count("control.longpoll.failed"), 1U);

  // The refreshed token refused too, and the source has nothing newer: wait out the backoff.
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(401))));
  h.loop.run();
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(401))));
  h.loop.run();
  EXPECT_EQ(h.status().kind, Kind::Offline);
}

TEST(LongPoll, AnEndedSessionRevokesTheClient) {
  Harness h(long_poll_config());
  h.start();
  h.tokens->refresh_error = SessionError::ended();
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(401))));
  h.loop.run();
  EXPECT_EQ(h.status().kind, Kind::SessionRevoked);
  EXPECT_TRUE(h.running->done());
}

TEST(LongPoll, OtherFailuresBackOffAndASuccessfulPollResetsTheAttempts) {
  Harness h(long_poll_config());
  h.start();
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(503))));
  h.loop.run();
  ASSERT_EQ(h.status().kind, Kind::Offline);
  const auto first = h.status().retry_in_ms;
  EXPECT_GE(first, 800U);
  EXPECT_LE(first, 1200U);
  h.wait_out_backoff();
  static_cast<void>(h.api->poll_answers->try_send(std::vector<ServerMessage>{}));
  h.loop.run();
  EXPECT_EQ(h.status().kind, Kind::ConnectedLongPoll);
  static_cast<void>(h.api->poll_answers->try_send(std::unexpected(testing::http_error(503))));
  h.loop.run();
  EXPECT_LE(h.status().retry_in_ms, 1200U);
}

TEST(LongPoll, TheWebSocketIsRetriedEveryPeriodAndRestored) {
  Harness h(long_poll_config());
  h.connector->fail(WsError::network("still down"));
  auto socket = h.connector->accept();
  h.start();
  h.advance(29'999);
  EXPECT_TRUE(h.connector->requests.empty());
  h.advance(1);
  EXPECT_EQ(h.connector->requests.size(), 1U);
  EXPECT_EQ(h.logs.count("control.longpoll.ws_retry_failed"), 1U);
  h.advance(30'000);
  ASSERT_EQ(h.connector->requests.size(), 2U);
  socket->server_hello();
  h.loop.run();
  EXPECT_EQ(h.logs.count("control.longpoll.ws_restored"), 1U);
  EXPECT_EQ(h.status().kind, Kind::ConnectedWs);
  socket->push_end();
  h.loop.run();
  // The restored session reset the failure count: the next pass is a WebSocket attempt again.
  h.connector->accept();
  h.wait_out_backoff();
  EXPECT_EQ(h.connector->requests.size(), 3U);
}

TEST(LongPoll, ShutdownIsSeenAndAcknowledged) {
  Harness h(long_poll_config());
  h.start();
  auto stopping = h.loop.start(h.handle.shutdown());
  h.loop.run();
  EXPECT_TRUE(stopping.done());
  EXPECT_TRUE(h.running->done());
  EXPECT_EQ(h.logs.count("control.shutdown"), 1U);
}

}  // namespace
}  // namespace long_poll_test
}  // namespace qv::control_channel
