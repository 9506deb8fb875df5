// tests/thread_condition_test.cpp - named threads waiting on the injected clock: timed receives,
// condition waits and thread sleeps, ended by advancing a virtual clock.
#include "qv/async/thread_condition.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "qv/async/queue.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::async {
namespace thread_condition_test {
namespace {

TEST(ThreadClock, TimedReceiveEndsByValueDeadlineOrClose) {
  // The wall clock starts at 0 and the monotonic clock at 1000, so a 250 ms wait has its deadline
  // at 1250.
  VirtualClock clock(0, 1000);
  auto [tx, rx] = unbounded<int>();
  std::vector<TimedRecv<int>> got;
  // The receiver moves into the thread, while the results are written there through a reference
  // and read by the test only after the join.
  std::thread receiver([&, rx = std::move(rx)]() mutable {
    for (int i = 0; i < 3; ++i) {
      got.push_back(rx.blocking_recv_until(clock, clock.mono_deadline(250)));
    }
  });

  // The test waits for the thread to park before it acts. Otherwise the clock could move before
  // the thread had worked out its deadline.
  ASSERT_TRUE(clock.wait_for_thread_sleepers(1));
  EXPECT_EQ(clock.next_thread_deadline_ms(), 1250);
  ASSERT_TRUE(tx.try_send(7) == TrySend::Sent);  // a value ends the wait before its deadline

  ASSERT_TRUE(clock.wait_for_thread_sleepers(1));
  clock.advance(249);
  EXPECT_EQ(clock.thread_sleepers(), 1U);  // one millisecond early: still parked
  // The second wait began at 1000 as well, because no time had passed. 249 brings the clock to
  // 1249, and this last millisecond reaches 1250.
  clock.advance(1);

  ASSERT_TRUE(clock.wait_for_thread_sleepers(1));
  tx.close();
  receiver.join();

  ASSERT_EQ(got.size(), 3U);
  EXPECT_EQ(got[0].value, 7);
  EXPECT_TRUE(got[1].timed_out());
  EXPECT_TRUE(got[2].closed);
  EXPECT_EQ(clock.thread_sleepers(), 0U);
}

TEST(ThreadClock, TimedReceiveDrainsBeforeReportingClosedAndNeverParksForAPastDeadline) {
  VirtualClock clock(0, 50);
  auto [tx, rx] = unbounded<int>();
  // The clock stands at 50 and the deadline is 10. No other thread could advance the clock, so a
  // call that parked here would hang the test.
  EXPECT_TRUE(rx.blocking_recv_until(clock, 10).timed_out());
  ASSERT_TRUE(tx.try_send(1) == TrySend::Sent);
  tx.close();
  // A queued value comes first, even with the deadline past and the queue closed. Once the queue
  // is empty, closed is reported rather than a timeout.
  EXPECT_EQ(rx.blocking_recv_until(clock, 10).value, 1);
  EXPECT_TRUE(rx.blocking_recv_until(clock, 10).closed);
}

TEST(ThreadClock, ConditionWaitersWakeOnNotifyOrAtTheirOwnDeadline) {
  VirtualClock clock(0, 0);
  std::mutex mutex;
  ThreadCondition condition;
  bool ready = false;
  std::atomic<int> short_timeouts = 0;
  std::atomic<bool> long_saw_ready = false;

  std::thread short_waiter([&] {
    std::unique_lock lock(mutex);
    // wait_until returns false when the deadline is reached, which is the outcome this thread
    // counts.
    if (!condition.wait_until(lock, clock, 10)) {
      ++short_timeouts;
    }
  });
  std::thread long_waiter([&] {
    std::unique_lock lock(mutex);
    // The flag is checked again under the mutex after each wake, since a wake alone does not prove
    // that it is set.
    while (!ready) {
      if (!condition.wait_until(lock, clock, clock.mono_deadline(3000))) {
        return;  // a timeout here would mean the notify was lost
      }
    }
    long_saw_ready = true;
  });

  ASSERT_TRUE(clock.wait_for_thread_sleepers(2));
  // The clock reaches 10, which is the short waiter's deadline. The long waiter's is 3000, so one
  // sleeper must remain.
  clock.advance(10);
  short_waiter.join();
  EXPECT_EQ(short_timeouts, 1);
  EXPECT_EQ(clock.thread_sleepers(), 1U);
  {
    std::lock_guard lock(mutex);
    // The flag changes under the waiters' mutex, so the long waiter cannot read it as false and
    // then miss the notify before it starts to wait.
    ready = true;
    condition.notify_all();
  }
  long_waiter.join();
  EXPECT_TRUE(long_saw_ready);
  EXPECT_EQ(clock.thread_sleepers(), 0U);
}

TEST(ThreadClock, ThreadSleepEndsWhenTheClockReachesItsDeadline) {
  VirtualClock clock(0, 0);
  std::atomic<bool> woke = false;
  std::thread sleeper([&] {
    // Two minutes pass only on the virtual clock: the thread is still asleep at 119999 and wakes
    // at 120000.
    clock.sleep_thread_for(120'000);
    woke = true;
  });
  ASSERT_TRUE(clock.wait_for_thread_sleepers(1));
  clock.advance(119'999);
  EXPECT_FALSE(woke);
  clock.advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(ThreadClock, SystemClockTimesOutInRealTime) {
  SystemClock clock;
  auto [tx, rx] = unbounded<int>();
  const std::int64_t start = clock.mono_ms();
  EXPECT_TRUE(rx.blocking_recv_until(clock, clock.mono_deadline(20)).timed_out());
  // Only a lower bound is checked, because a real wait may run late by an amount that depends on
  // the machine.
  EXPECT_GE(clock.mono_ms() - start, 20);
  ASSERT_TRUE(tx.try_send(3) == TrySend::Sent);
  EXPECT_EQ(rx.blocking_recv_until(clock, clock.mono_deadline(5'000)).value, 3);
}

}  // namespace
}  // namespace thread_condition_test
}  // namespace qv::async
