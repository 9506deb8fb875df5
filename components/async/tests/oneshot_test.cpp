// tests/oneshot_test.cpp - the one-shot channel: value, dropped sender, gone receiver.
#include "qv/async/oneshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace oneshot_test {
namespace {

using testing::Loop;

// Takes a one-shot channel through each way it can end: a value sent before or during the wait, a
// sender destroyed unused, a receiver destroyed first, and a send from another thread. `send`
// returns whether the value was accepted, and `recv` yields an optional that is empty when the
// sender went away without sending.
TEST(Oneshot, ValueSentBeforeOrWhileWaiting) {
  for (const bool wait_first : {false, true}) {
    SCOPED_TRACE(wait_first ? "receiver waits first" : "value sent first");
    Loop loop;
    auto [tx, rx] = oneshot<std::string>();
    if (!wait_first) {
      EXPECT_TRUE(tx.send("listo"));
    }
    auto received = loop.start(rx.recv());
    loop.run();
    if (wait_first) {
      EXPECT_FALSE(received.done());
      EXPECT_TRUE(tx.send("listo"));
      loop.run();
    }
    ASSERT_TRUE(received.returned());
    EXPECT_EQ(received.value(), "listo");
  }
}

TEST(Oneshot, DroppedSenderIsReportedToTheWaitingReceiver) {
  Loop loop;
  auto [tx, rx] = oneshot<int>();
  auto received = loop.start(rx.recv());
  loop.run();
  { auto dropped = std::move(tx); }
  // The sender died at the closing brace above; this run lets the parked receiver wake and finish
  // with an empty result.
  loop.run();
  ASSERT_TRUE(received.returned());
  EXPECT_EQ(received.value(), std::nullopt);
}

TEST(Oneshot, SendFailsOnceTheReceiverIsGoneOrAfterTheFirstSend) {
  auto [tx, rx] = oneshot<int>();
  auto [tx2, rx2] = oneshot<int>();
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
  EXPECT_TRUE(tx2.send(1));
  // `rx2` is still alive, so only the earlier send can be the reason for this refusal.
  EXPECT_FALSE(tx2.send(2));
}

TEST(Oneshot, ReplyFromAnotherThread) {
  Loop loop;
  auto [tx, rx] = oneshot<int>();
  auto received = loop.start(rx.recv());
  loop.run();
  std::thread replier([reply = std::move(tx)]() mutable { reply.send(42); });
  // Joining first means the value is already sent, so one run is enough to finish the receiver.
  replier.join();
  loop.run();
  ASSERT_TRUE(received.returned());
  EXPECT_EQ(received.value(), 42);
}

}  // namespace
}  // namespace oneshot_test
}  // namespace qv::async
