// tests/virtual_clock_test.cpp - sleeps on the virtual clock, and a back-off loop driven by it.
#include "qv/async/virtual_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qv/async/notify.hpp"
#include "qv/async/retry.hpp"
#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace virtual_clock_test {
namespace {

using testing::Loop;

// The id is recorded after the sleep ends, so the vector shows the order in which the coroutines
// resumed.
boost::asio::awaitable<void> sleep_then_record(Clock& clock, std::int64_t ms, int id, std::vector<int>& order) {
  co_await clock.sleep_for(ms);
  order.push_back(id);
}

// A timed wait that nothing wakes before its deadline, as a select's deadline waits.
boost::asio::awaitable<void> wait_then_record(Clock& clock, Notify& never, std::int64_t ms, int id,
                                              std::vector<int>& order) {
  auto waited = never.wait_until(clock, clock.mono_deadline(ms));
  // A false result means that the deadline ended the wait. A notify would give true and leave no
  // id.
  if (!co_await std::move(waited)) order.push_back(id);
}

TEST(VirtualClock, AdvanceWakesDueSleepersInDeadlineOrder) {
  Loop loop;
  // Wall time and monotonic time start at unrelated values. Deadlines count from the monotonic
  // 100, so the 50 ms wait below is due at 150.
  VirtualClock clock(1'700'000'000'000, 100);
  std::vector<int> order;
  loop.start(sleep_then_record(clock, 300, 3, order));
  loop.start(sleep_then_record(clock, 100, 1, order));
  loop.start(sleep_then_record(clock, 200, 2, order));
  loop.start(sleep_then_record(clock, 200, 22, order));  // same deadline: after the earlier sleeper
  Notify never;
  loop.start(wait_then_record(clock, never, 200, 23, order));  // a timed wait takes its turn too
  loop.start(wait_then_record(clock, never, 50, 0, order));
  loop.start(sleep_then_record(clock, 200, 24, order));
  loop.run();
  EXPECT_EQ(clock.sleepers(), 7U);
  EXPECT_EQ(clock.next_deadline_ms(), 150);
  // The clock reaches 199, past the deadline at 150 but one short of the one at 200, so only id 0
  // is recorded.
  clock.advance(99);
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{0}));
  // One jump to 400 makes the deadlines at 200, 300 and 400 due together. They must still wake by
  // deadline, and the four that share 300 in the order they were started: 2, 22, 23, 24.
  clock.advance(201);
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 22, 23, 24, 3}));
  EXPECT_EQ(clock.mono_ms(), 400);
  // Advancing moves the wall clock by the same 99 + 201 = 300 ms as the monotonic clock.
  EXPECT_EQ(clock.now_ms(), 1'700'000'000'300);
  EXPECT_EQ(clock.next_deadline_ms(), std::nullopt);
}

TEST(VirtualClock, PastOrZeroSleepsReturnAtOnce) {
  Loop loop;
  VirtualClock clock(0, 1000);
  auto zero = loop.start(clock.sleep_for(0));
  auto negative = loop.start(clock.sleep_for(-5));
  // The monotonic clock stands at 1000, so 999 is already past. The clock is not advanced in this
  // test, so a sleep that parked would stay unfinished.
  auto past = loop.start(clock.sleep_until(999));
  loop.run();
  EXPECT_TRUE(zero.returned());
  EXPECT_TRUE(negative.returned());
  EXPECT_TRUE(past.returned());
}

TEST(VirtualClock, SetWallMovesWallTimeOnly) {
  Loop loop;
  VirtualClock clock(5, 0);
  auto sleeping = loop.start(clock.sleep_for(10));
  loop.run();
  // Sleeps are measured on the monotonic clock, so even a large jump of the wall clock must not
  // wake this one.
  clock.set_wall(1'000'000);
  loop.run();
  EXPECT_EQ(clock.now_ms(), 1'000'000);
  EXPECT_EQ(clock.mono_ms(), 0);
  EXPECT_FALSE(sleeping.done());
  clock.advance(10);
  loop.run();
  EXPECT_TRUE(sleeping.returned());
}

TEST(VirtualClock, CancelledSleepLeavesNoSleeper) {
  Loop loop;
  VirtualClock clock;
  auto sleeping = loop.start(clock.sleep_for(30'000));
  loop.run();
  // This makes sure the sleep really parked; otherwise the zero at the end would prove nothing
  // about the abort.
  ASSERT_EQ(clock.sleepers(), 1U);
  sleeping.abort();
  loop.run();
  EXPECT_TRUE(sleeping.aborted());
  EXPECT_EQ(clock.sleepers(), 0U);
}

// A retry loop as services write it: fails `failures` times, sleeping the back-off in between.
boost::asio::awaitable<void> retry_until_success(Clock& clock, RetrySchedule& schedule, int failures,
                                                 std::vector<std::int64_t>& attempts_at) {
  for (std::uint32_t attempt = 1;; ++attempt) {
    attempts_at.push_back(clock.mono_ms());
    // Attempts count from 1 and are recorded before this test, so 7 failures give 8 entries, the
    // last being the success.
    if (static_cast<int>(attempt) > failures) {
      co_return;
    }
    co_await clock.sleep_for(schedule.delay_ms(attempt));
  }
}

TEST(VirtualClock, BackOffLoopRunsInVirtualTime) {
  Loop loop;
  VirtualClock clock;
  // A fixed 1.0 in place of a random source makes the delays the same on every run.
  RetrySchedule schedule([] { return 1.0; });
  std::vector<std::int64_t> attempts_at;
  auto task = loop.start(retry_until_success(clock, schedule, 7, attempts_at));
  loop.run();
  // Each turn jumps straight to the next deadline and lets the loop run, so the retry can park
  // again. When no sleeper is left, next_deadline_ms gives nullopt and the loop ends.
  while (auto deadline = clock.next_deadline_ms()) {
    clock.advance(*deadline - clock.mono_ms());
    loop.run();
  }
  ASSERT_TRUE(task.returned());
  // The gaps are 1000, 2000, 4000, 8000, 16000, 30000 and 30000: the delay doubles until it is
  // held at 30 seconds.
  EXPECT_EQ(attempts_at, (std::vector<std::int64_t>{0, 1000, 3000, 7000, 15000, 31000, 61000, 91000}));
}

}  // namespace
}  // namespace virtual_clock_test
}  // namespace qv::async
