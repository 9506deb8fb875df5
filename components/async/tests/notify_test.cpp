// tests/notify_test.cpp - the single-permit notify.
#include "qv/async/notify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "qv/async/test_loop.hpp"
#include "qv/async/wake_batch.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::async {
namespace notify_test {
namespace {

using testing::Loop;

TEST(Notify, PermitStoredWhenNobodyWaits) {
  Loop loop;
  Notify notify;
  notify.notify();
  notify.notify();  // still one permit
  auto first = loop.start(notify.wait());
  auto second = loop.start(notify.wait());
  loop.run();
  EXPECT_TRUE(first.returned());
  EXPECT_FALSE(second.done());
  notify.notify();
  loop.run();
  EXPECT_TRUE(second.returned());
}

TEST(Notify, WakesOnlyTheOldestWaiter) {
  Loop loop;
  Notify notify;
  auto first = loop.start(notify.wait());
  auto second = loop.start(notify.wait());
  loop.run();
  notify.notify();
  loop.run();
  EXPECT_TRUE(first.returned());
  EXPECT_FALSE(second.done());
  // The permit went to `first`; nothing is left over.
  auto third = loop.start(notify.wait());
  loop.run();
  EXPECT_FALSE(third.done());
  notify.notify();
  notify.notify();
  loop.run();
  EXPECT_TRUE(second.returned());
  EXPECT_TRUE(third.returned());
}

TEST(Notify, AbortedWaiterLeavesTheNextPermitForOthers) {
  Loop loop;
  Notify notify;
  auto aborted = loop.start(notify.wait());
  loop.run();
  aborted.abort();
  loop.run();
  EXPECT_TRUE(aborted.aborted());
  notify.notify();
  auto later = loop.start(notify.wait());
  loop.run();
  EXPECT_TRUE(later.returned());
}

// A timed wait that gave up must leave no waiter behind: the next notify is a permit for whoever
// waits next, not a wake for the one that left.
TEST(Notify, WaitUntilTakesAPermitOrGivesUpAtTheDeadlineInVirtualTime) {
  Loop loop;
  VirtualClock clock;
  Notify notify;
  notify.notify();
  auto stored = loop.start(notify.wait_until(clock, 1000));
  loop.run();
  ASSERT_TRUE(stored.returned());
  EXPECT_TRUE(stored.value());
  EXPECT_EQ(clock.sleepers(), 0U);

  auto woken = loop.start(notify.wait_until(clock, 1000));
  loop.run();
  EXPECT_EQ(clock.sleepers(), 1U);
  EXPECT_EQ(clock.next_deadline_ms(), 1000);
  notify.notify();
  EXPECT_EQ(clock.sleepers(), 0U);  // woken, no longer asleep, before it even runs
  loop.run();
  ASSERT_TRUE(woken.returned());
  EXPECT_TRUE(woken.value());

  auto timed = loop.start(notify.wait_until(clock, 1000));
  loop.run();
  clock.advance(999);
  loop.run();
  EXPECT_FALSE(timed.done());
  clock.advance(1);
  loop.run();
  ASSERT_TRUE(timed.returned());
  EXPECT_FALSE(timed.value());
  EXPECT_EQ(clock.sleepers(), 0U);

  auto past = loop.start(notify.wait_until(clock, 1000));
  loop.run();
  ASSERT_TRUE(past.returned());
  EXPECT_FALSE(past.value());
  notify.notify();
  auto next = loop.start(notify.wait());
  loop.run();
  EXPECT_TRUE(next.returned());
}

TEST(Notify, WaitUntilOnTheSystemClockIsWokenTimesOutAndAborts) {
  Loop loop;
  SystemClock clock;
  Notify notify;
  auto woken = loop.start(notify.wait_until(clock, clock.mono_deadline(60'000)));
  loop.run();
  notify.notify();
  loop.run();
  ASSERT_TRUE(woken.returned());
  EXPECT_TRUE(woken.value());

  auto aborted = loop.start(notify.wait_until(clock, clock.mono_deadline(60'000)));
  auto timed = loop.start(notify.wait_until(clock, clock.mono_deadline(5)));
  loop.run();
  aborted.abort();
  loop.run();
  EXPECT_TRUE(aborted.aborted());
  while (!timed.done()) {
    loop.io.run_one();
  }
  ASSERT_TRUE(timed.returned());
  EXPECT_FALSE(timed.value());

  notify.notify();  // neither the aborted nor the timed-out wait takes it
  auto next = loop.start(notify.wait());
  loop.run();
  EXPECT_TRUE(next.returned());
}

// The clock's alarms fire in deadline order, whatever order the waits began in: near deadlines
// that come after a far one end on time, all of those due together end, and the far one, woken,
// counts as woken.
TEST(Notify, WaitsOnTheSystemClockEndAtTheirOwnDeadlinesWhateverOrderTheyBeganIn) {
  Loop loop;
  SystemClock clock;
  Notify far_signal;
  auto far = loop.start(far_signal.wait_until(clock, clock.mono_deadline(60'000)));
  loop.run();
  std::array<Notify, 20> near_signals;
  std::vector<testing::Started<bool>> near;
  const std::int64_t began = clock.mono_ms();
  for (Notify& signal : near_signals) {
    near.push_back(loop.start(signal.wait_until(clock, clock.mono_deadline(30))));
  }
  loop.run();
  const auto all_done = [&near] { return std::ranges::all_of(near, [](auto& wait) { return wait.done(); }); };
  while (!all_done() && clock.mono_ms() - began < 10'000) {
    loop.io.run_one_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(all_done());
  EXPECT_LT(clock.mono_ms() - began, 5'000);  // not held up behind the far deadline
  for (auto& wait : near) {
    ASSERT_TRUE(wait.returned());
    EXPECT_FALSE(wait.value());
  }
  ASSERT_FALSE(far.done());
  far_signal.notify();
  loop.run();
  ASSERT_TRUE(far.returned());
  EXPECT_TRUE(far.value());
}

// The deadline comes while the wait's loop is not running: the wait ends timed out when the loop
// runs again, and a wake that came after the deadline stays for the next waiter. The deadline
// leaves room for a slow first run of the loop.
TEST(Notify, WaitUntilTimedOutWhileItsLoopWasBusyLeavesALaterWakeForTheNextWaiter) {
  Loop loop;
  SystemClock clock;
  Notify notify;
  auto late = loop.start(notify.wait_until(clock, clock.mono_deadline(200)));
  loop.run();
  ASSERT_FALSE(late.done());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  notify.notify();
  while (!late.done()) {
    loop.io.run_one();
  }
  ASSERT_TRUE(late.returned());
  EXPECT_FALSE(late.value());
  auto next = loop.start(notify.wait_until(clock, clock.mono_deadline(0)));
  loop.run();
  ASSERT_TRUE(next.returned());
  EXPECT_TRUE(next.value());  // the permit
}

// A wake from another thread that comes while the wait is being set up is never lost: the waker
// is let go at a different moment each round, around the wait's start.
TEST(Notify, WaitUntilNeverLosesAWakeThatRacesItsStart) {
  SystemClock clock;
  for (int round = 0; round < 2000; ++round) {
    Notify notify;
    boost::asio::io_context io;
    std::optional<bool> woken;
    std::atomic<bool> go{false};
    auto wait = [&]() -> boost::asio::awaitable<void> {
      go = true;
      auto waited = notify.wait_until(clock, clock.mono_deadline(60'000));
      woken = co_await std::move(waited);
    };
    std::thread waker([&] {
      while (!go) {
      }
      std::atomic<int> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < round % 200) {
      }
      notify.notify();
    });
    boost::asio::co_spawn(io, wait(), boost::asio::detached);
    io.run_for(std::chrono::seconds(5));
    waker.join();
    ASSERT_EQ(woken, std::optional<bool>(true)) << "round " << round;
  }
}

// A timed wait woken while its waker holds a channel's lock goes on only once the lock is
// released: when one publication wakes hundreds of waits, none of them may wake to find it held.
TEST(Notify, WaitUntilWokenUnderALockGoesOnOnceTheLockIsReleased) {
  Loop loop;
  SystemClock clock;
  Notify notify;
  std::mutex channel;
  bool held = false;
  std::optional<bool> held_when_resumed;
  auto wait = [&]() -> boost::asio::awaitable<bool> {
    auto waited = notify.wait_until(clock, clock.mono_deadline(60'000));
    const bool woken = co_await std::move(waited);
    held_when_resumed = held;
    co_return woken;
  };
  auto waiting = loop.start(wait());
  loop.run();
  ASSERT_FALSE(waiting.done());
  {
    detail::HandOffLock lock(channel);
    held = true;
    notify.notify();
    loop.run();  // whatever the wake made ready runs now, under the lock
    held = false;
  }
  loop.run();
  ASSERT_TRUE(waiting.returned());
  EXPECT_TRUE(waiting.value());
  EXPECT_EQ(held_when_resumed, std::optional<bool>(false));
}

// A wait woken inside a batch whose deadline comes before the batch ends is handed off with the
// batch, as woken: the deadline finds it woken and leaves it alone.
TEST(Notify, WaitUntilWokenInABatchThatOutlastsItsDeadlineEndsAsWoken) {
  SystemClock clock;
  Notify notify;
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::atomic<int> outcome{0};  // 0 while waiting, 1 woken, 2 timed out
  auto wait = [&]() -> boost::asio::awaitable<void> {
    auto waited = notify.wait_until(clock, clock.mono_deadline(20));
    outcome = co_await std::move(waited) ? 1 : 2;
  };
  boost::asio::co_spawn(io, wait(), boost::asio::detached);
  io.poll();
  std::thread runner([&] { io.run(); });
  {
    const WakeBatch batch;
    notify.notify();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the deadline passes meanwhile
    EXPECT_EQ(outcome.load(), 0);
  }
  work.reset();
  runner.join();
  EXPECT_EQ(outcome.load(), 1);
}

}  // namespace
}  // namespace notify_test
}  // namespace qv::async
