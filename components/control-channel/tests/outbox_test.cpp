// tests/outbox_test.cpp - the outbox with and without a running client.
#include "qv/control_channel/outbox.hpp"

#include <gtest/gtest.h>

#include "client_harness.hpp"

namespace qv::control_channel {
namespace outbox_test {
namespace {

TEST(Outbox, DropsAndLogsWithoutAClientAndQueuesOnARunningOne) {
  testing::Harness h(testing::test_config());
  Outbox outbox;
  outbox.send(Pong{1});
  outbox.send(Summary{});
  EXPECT_EQ(h.logs.count("control.send.dropped"), 2U);

  auto socket = h.connector->accept();
  outbox.set_client(h.handle);
  h.start();
  socket->server_hello();
  h.loop.run();
  outbox.send(Pong{2});
  h.loop.run();
  EXPECT_EQ(socket->sent_types(), (std::vector<std::string>{"hello", "pong"}));
  EXPECT_EQ(h.logs.count("control.send.dropped"), 2U);
}

}  // namespace
}  // namespace outbox_test
}  // namespace qv::control_channel
