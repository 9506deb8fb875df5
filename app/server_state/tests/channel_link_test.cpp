// tests/channel_link_test.cpp - the channel's status reaching the connectivity monitor.
#include "server_state/services/channel_link.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::app::server_state {
namespace channel_link_test {
namespace {

using control_channel::ConnectionStatus;

// Takes the probe loop's wake-up if one is there, without waiting.
bool woken(connectivity::ConnectivityMonitor& monitor) {
  return monitor.retry_signal().blocking_wait_until(std::chrono::steady_clock::now());
}

TEST(ChannelLink, TheFlagFollowsTheStatusAndLosingTheChannelWakesTheProbeOnce) {
  async::VirtualClock clock{0, 0};
  async::testing::Loop loop;
  auto monitor = std::make_shared<connectivity::ConnectivityMonitor>(clock, nullptr, nullptr);
  auto [tx, rx] = async::watch<std::optional<ConnectionStatus>>(std::nullopt);
  auto running = loop.start(link_channel_status(std::move(rx), monitor));
  loop.run();
  EXPECT_FALSE(monitor->channel_connected());
  EXPECT_FALSE(woken(*monitor));

  tx.send(ConnectionStatus{ConnectionStatus::Kind::ConnectedWs, 0});
  loop.run();
  EXPECT_TRUE(monitor->channel_connected());
  tx.send(ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 0});
  loop.run();
  EXPECT_FALSE(woken(*monitor));

  tx.send(ConnectionStatus::offline(1000));
  loop.run();
  EXPECT_FALSE(monitor->channel_connected());
  EXPECT_TRUE(woken(*monitor));
  tx.send(ConnectionStatus::offline(2000));
  loop.run();
  EXPECT_FALSE(woken(*monitor)) << "only the loss wakes the probe";

  { auto gone = std::move(tx); }
  loop.run();
  EXPECT_TRUE(running.returned());
}

}  // namespace
}  // namespace channel_link_test
}  // namespace qv::app::server_state
