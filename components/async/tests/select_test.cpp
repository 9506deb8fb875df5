// tests/select_test.cpp - select over queues, broadcasts, notifies and a deadline loses nothing.
#include "qv/async/select.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qv/async/test_loop.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::async {
namespace select_test {
namespace {

using testing::Loop;

// Both queues already hold a value when the select first runs, so only the order of the arguments
// decides. rx_a is listed first, which gives index 0 and the value 1, and "b" must still be in the
// other queue afterwards.
TEST(Select, BothReadyTheFirstWinsAndTheOtherKeepsItsValue) {
  Loop loop;
  auto [tx_a, rx_a] = bounded<int>(4);
  auto [tx_b, rx_b] = bounded<std::string>(4);
  ASSERT_EQ(tx_a.try_send(1), TrySend::Sent);
  ASSERT_EQ(tx_b.try_send("b"), TrySend::Sent);
  auto chosen = loop.start(select(rx_a, rx_b));
  loop.run();
  ASSERT_TRUE(chosen.returned());
  // This is an ASSERT because std::get on a variant that holds another alternative throws, which
  // would hide the real failure.
  ASSERT_EQ(chosen.value().index(), 0U);
  EXPECT_EQ(std::get<0>(chosen.value()), 1);
  EXPECT_EQ(rx_b.try_recv(), "b");
}

TEST(Select, ValuesArrivingTogetherWhileWaitingAreNotLost) {
  Loop loop;
  auto [tx_a, rx_a] = bounded<int>(4);
  auto [tx_b, rx_b] = bounded<int>(4);
  Notify stop;
  auto chosen = loop.start(select(rx_a, rx_b, stop));
  loop.run();
  // Nothing has been sent yet, so the select is parked on all three sources at this point.
  EXPECT_FALSE(chosen.done());
  // All three become ready before the select runs again: it takes exactly one.
  ASSERT_EQ(tx_b.try_send(20), TrySend::Sent);
  // The sends go to b first and a second, the reverse of the argument order. Index 0 with value 10
  // therefore shows that position decides the winner, not the time of arrival.
  ASSERT_EQ(tx_a.try_send(10), TrySend::Sent);
  stop.notify();
  loop.run();
  ASSERT_TRUE(chosen.returned());
  EXPECT_EQ(chosen.value().index(), 0U);
  EXPECT_EQ(std::get<0>(chosen.value()), 10);
  EXPECT_EQ(rx_b.try_recv(), 20);
  // The notify came while the select was waiting but lost to rx_a. A fresh wait that ends with no
  // further notify shows that the permit was left in place.
  auto permit = loop.start(stop.wait());
  loop.run();
  EXPECT_TRUE(permit.returned());
}

TEST(Select, WakesForTheSourceThatBecomesReady) {
  Loop loop;
  auto [tx_a, rx_a] = bounded<int>(4);
  auto tx_b = broadcast<std::string>(4);
  auto rx_b = tx_b.subscribe();
  auto chosen = loop.start(select(rx_a, rx_b));
  loop.run();
  tx_b.send("config.changed");
  loop.run();
  ASSERT_TRUE(chosen.returned());
  ASSERT_EQ(chosen.value().index(), 1U);
  // The outer get picks the source by its position in the select, and the inner one picks the
  // string out of what the broadcast receive yields.
  EXPECT_EQ(std::get<std::string>(std::get<1>(chosen.value())), "config.changed");
}

TEST(Select, ClosedQueueYieldsNullopt) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  Notify other;
  auto chosen = loop.start(select(other, rx));
  loop.run();
  // Closing must wake a select that is already parked, not only be noticed by one that starts
  // later.
  tx.close();
  loop.run();
  ASSERT_TRUE(chosen.returned());
  ASSERT_EQ(chosen.value().index(), 1U);
  // A closed and empty queue counts as ready. Its index is reported as for a value, and only the
  // nullopt tells the caller that the queue has ended.
  EXPECT_EQ(std::get<1>(chosen.value()), std::nullopt);
}

TEST(Select, DeadlineFiresOnlyWhenNothingElseIsReady) {
  Loop loop;
  VirtualClock clock;
  auto [tx, rx] = bounded<int>(4);
  // A Deadline is an absolute time on the monotonic clock, not a duration. This clock starts at 0,
  // so the select is still waiting at 4999 and ends at 5000.
  auto timed = loop.start(select(rx, Deadline{clock, 5000}));
  loop.run();
  clock.advance(4999);
  loop.run();
  EXPECT_FALSE(timed.done());
  clock.advance(1);
  loop.run();
  ASSERT_TRUE(timed.returned());
  EXPECT_EQ(timed.value().index(), 1U);
  EXPECT_EQ(clock.sleepers(), 0U);

  // The clock now stands at 5000, so the new deadline has to be built from the current time,
  // giving 10000. A bare 5000 would already be due.
  auto beaten = loop.start(select(rx, Deadline{clock, clock.mono_ms() + 5000}));
  loop.run();
  ASSERT_EQ(tx.try_send(3), TrySend::Sent);
  loop.run();
  ASSERT_TRUE(beaten.returned());
  EXPECT_EQ(std::get<0>(beaten.value()), 3);
  EXPECT_EQ(clock.sleepers(), 0U);  // the losing sleep was cancelled, not left behind
}

// The two selects share their sources, and only one of them also has a sleep on the clock, so
// aborting is covered with and without a deadline to cancel.
TEST(Select, AbortedSelectTakesNothing) {
  Loop loop;
  VirtualClock clock;
  auto [tx_a, rx_a] = bounded<int>(4);
  Notify stop;
  auto plain = loop.start(select(rx_a, stop));
  auto timed = loop.start(select(rx_a, stop, Deadline{clock, 1000}));
  loop.run();
  plain.abort();
  timed.abort();
  loop.run();
  EXPECT_TRUE(plain.aborted());
  EXPECT_TRUE(timed.done());
  EXPECT_TRUE(timed.aborted());
  EXPECT_EQ(clock.sleepers(), 0U);
  // The value and the notify come after both aborts. A waiter left behind by either select could
  // swallow one of them, and the receive or the wait below would then find nothing.
  ASSERT_EQ(tx_a.try_send(1), TrySend::Sent);
  stop.notify();
  EXPECT_EQ(rx_a.try_recv(), 1);
  auto permit = loop.start(stop.wait());
  loop.run();
  EXPECT_TRUE(permit.returned());
}

TEST(Select, SystemClockDeadlineWinsLosesAndAborts) {
  Loop loop;
  SystemClock clock;
  auto [tx, rx] = bounded<int>(4);
  // The two 60-second deadlines are far enough away not to fire during the test, while the 5 ms
  // one is meant to run out.
  auto beaten = loop.start(select(rx, Deadline{clock, clock.mono_deadline(60'000)}));
  auto aborted = loop.start(select(rx, Deadline{clock, clock.mono_deadline(60'000)}));
  auto timed = loop.start(select(rx, Deadline{clock, clock.mono_deadline(5)}));
  loop.run();
  // One value is sent for three waiting selects. The one started first is expected to take 7,
  // which leaves the queue empty so that the third can end only by its deadline.
  ASSERT_EQ(tx.try_send(7), TrySend::Sent);
  aborted.abort();
  loop.run();
  ASSERT_TRUE(beaten.returned());
  EXPECT_EQ(std::get<0>(beaten.value()), 7);
  EXPECT_TRUE(aborted.aborted());
  while (!timed.done()) {
    // Real time has to pass here, so run_one blocks until the next handler is ready. The loop is
    // skipped if the deadline has already fired.
    loop.io.run_one();
  }
  ASSERT_TRUE(timed.returned());
  EXPECT_EQ(timed.value().index(), 1U);
}

TEST(Select, PlainReceiverAndSelectShareAQueueWithoutLoss) {
  Loop loop;
  auto [tx, rx] = bounded<int>(4);
  Notify never;
  // The second source is not notified in this test, so the select can end only through the queue
  // it shares with the plain receiver.
  auto selecting = loop.start(select(rx, never));
  auto receiving = loop.start(rx.recv());
  loop.run();
  ASSERT_EQ(tx.try_send(1), TrySend::Sent);
  ASSERT_EQ(tx.try_send(2), TrySend::Sent);
  loop.run();
  ASSERT_TRUE(selecting.returned());
  ASSERT_TRUE(receiving.returned());
  const int by_select = std::get<0>(selecting.value()).value();
  const int by_recv = receiving.value().value();
  // The values may be split either way, 1 and 2 or 2 and 1. The test fixes only that each reader
  // gets one of them.
  EXPECT_EQ(by_select + by_recv, 3);
  EXPECT_NE(by_select, by_recv);
}

}  // namespace
}  // namespace select_test
}  // namespace qv::async

namespace qv::async {
namespace select_test {
namespace {

using std::chrono::steady_clock;

TEST(BlockingSelect, EarlierSourceWinsAndTheOtherKeepsItsValue) {
  auto [tx_a, rx_a] = bounded<int>(4);
  auto [tx_b, rx_b] = bounded<int>(4);
  ASSERT_EQ(tx_b.try_send(2), TrySend::Sent);
  ASSERT_EQ(tx_a.try_send(1), TrySend::Sent);
  // The deadline is already due when the call is made, so the sources have to be looked at before
  // the time is. Queue b was filled first, yet a wins by position.
  auto chosen = blocking_select(steady_clock::now(), rx_a, rx_b);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->index(), 0U);
  EXPECT_EQ(rx_b.try_recv(), 2);
}

TEST(BlockingSelect, GivesUpAtItsDeadlineWithNothingTaken) {
  // tx_a has to stay alive through the select: a queue closes when its last sender goes, and a
  // closed queue would be ready with nullopt instead of letting the deadline pass.
  auto [tx_a, rx_a] = bounded<int>(4);
  Notify stop;
  EXPECT_FALSE(blocking_select(steady_clock::now() + std::chrono::milliseconds(1), rx_a, stop).has_value());
  ASSERT_EQ(tx_a.try_send(7), TrySend::Sent);
  EXPECT_EQ(rx_a.try_recv(), 7);
}

TEST(BlockingSelect, WakesWhenAnotherThreadSends) {
  auto [tx_a, rx_a] = bounded<int>(4);
  auto [tx_b, rx_b] = bounded<int>(4);
  // The lambda holds its own copy of the sender, so the queue stays open through tx_b when the
  // thread ends. The jthread is declared after the queues and joins in its destructor, before they
  // are destroyed, even if an ASSERT returns early.
  std::jthread sender([tx = tx_b]() mutable { EXPECT_EQ(tx.try_send(5), TrySend::Sent); });
  // The send may land before or after this call starts to wait, and both must give index 1. The 30
  // seconds only bound a failing run.
  auto chosen = blocking_select(steady_clock::now() + std::chrono::seconds(30), rx_a, rx_b);
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->index(), 1U);
  EXPECT_EQ(std::get<1>(*chosen), 5);
}

TEST(BlockingSelect, ClosedQueueIsReadyWithNullopt) {
  auto [tx_a, rx_a] = bounded<int>(4);
  tx_a.close();
  auto chosen = blocking_select(steady_clock::now() + std::chrono::seconds(30), rx_a);
  ASSERT_TRUE(chosen.has_value());
  // There are two layers of optional: the outer one is empty when the deadline passes, the inner
  // one when the queue has closed.
  EXPECT_FALSE(std::get<0>(*chosen).has_value());
}

}  // namespace
}  // namespace select_test
}  // namespace qv::async
