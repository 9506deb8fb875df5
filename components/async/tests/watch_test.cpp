// tests/watch_test.cpp - the watch channel: current value, change wake-ups, skipped values.
#include "qv/async/watch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace watch_test {
namespace {

using testing::Loop;

TEST(Watch, SlowReceiverSeesOnlyTheLatestValue) {
  Loop loop;
  auto [tx, rx] = watch<int>(0);
  tx.send(1);
  tx.send(2);
  tx.send(3);
  // The receiver did not look during the three sends. It gets a single wake with 3, while 1 and 2
  // are skipped.
  auto changed = loop.start(rx.changed());
  loop.run();
  ASSERT_TRUE(changed.returned());
  EXPECT_EQ(changed.value(), 3);
  // 3 has been seen: the next call waits for a new value.
  auto next = loop.start(rx.changed());
  loop.run();
  EXPECT_FALSE(next.done());
  tx.send(4);
  loop.run();
  ASSERT_TRUE(next.returned());
  EXPECT_EQ(next.value(), 4);
}

TEST(Watch, EveryWaitingReceiverWakes) {
  Loop loop;
  auto [tx, rx] = watch<std::string>("offline");
  // Each receiver keeps its own mark of what it has seen, so one send has to wake both instead of
  // being taken by the first.
  auto other = tx.subscribe();
  auto a = loop.start(rx.changed());
  auto b = loop.start(other.changed());
  loop.run();
  // The initial value counts as seen, so neither receiver is given "offline" as a change.
  EXPECT_FALSE(a.done());
  EXPECT_FALSE(b.done());
  tx.send("connected_ws");
  loop.run();
  EXPECT_EQ(a.value(), "connected_ws");
  EXPECT_EQ(b.value(), "connected_ws");
  EXPECT_EQ(tx.get(), "connected_ws");
}

TEST(Watch, GetMarksTheValueSeen) {
  Loop loop;
  auto [tx, rx] = watch<int>(0);
  tx.send(5);
  EXPECT_EQ(rx.get(), 5);
  // The value 5 was sent before this call, but reading it with get already marked it as seen, so
  // changed has to wait for 6.
  auto changed = loop.start(rx.changed());
  loop.run();
  EXPECT_FALSE(changed.done());
  tx.send(6);
  loop.run();
  EXPECT_EQ(changed.value(), 6);
}

TEST(Watch, NewSubscriberStartsWithTheCurrentValueSeen) {
  Loop loop;
  auto [tx, rx] = watch<int>(0);
  tx.send(1);
  // The new receiver is subscribed after 1 was sent. It can read that value with get, but only the
  // later 2 counts as a change.
  auto late = tx.subscribe();
  EXPECT_EQ(late.get(), 1);
  auto changed = loop.start(late.changed());
  loop.run();
  EXPECT_FALSE(changed.done());
  tx.send(2);
  loop.run();
  EXPECT_EQ(changed.value(), 2);
}

TEST(Watch, SenderGoneEndsAfterTheLastUnseenValue) {
  Loop loop;
  auto [tx, rx] = watch<int>(0);
  // Two receivers meet the end of the sender in different states: this one is parked when 8 is
  // sent, while rx has not looked yet. Both must still get 8.
  auto waiting = tx.subscribe();
  auto pending = loop.start(waiting.changed());
  loop.run();
  tx.send(8);
  { auto dropped = std::move(tx); }
  auto last = loop.start(rx.changed());
  loop.run();
  EXPECT_EQ(pending.value(), 8);
  EXPECT_EQ(last.value(), 8);
  // With 8 seen and the sender gone, no change can follow, so the call returns nullopt at once
  // instead of waiting.
  auto after = loop.start(rx.changed());
  loop.run();
  ASSERT_TRUE(after.returned());
  EXPECT_EQ(after.value(), std::nullopt);
}

}  // namespace
}  // namespace watch_test
}  // namespace qv::async
