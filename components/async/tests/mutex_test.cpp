// tests/mutex_test.cpp - the asynchronous mutex: exclusion, FIFO hand-over, cancelled waiters.
#include "qv/async/mutex.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace mutex_test {
namespace {

using testing::Loop;

// Locks `mutex`, records `id` and parks the guard in `held`, so the test decides when to unlock.
boost::asio::awaitable<void> take(Mutex& mutex, int id, std::vector<int>& order, std::vector<MutexGuard>& held) {
  auto guard = co_await mutex.lock();
  order.push_back(id);
  held.push_back(std::move(guard));
}

TEST(Mutex, WaitersGetTheLockInArrivalOrder) {
  Loop loop;
  Mutex mutex;
  std::vector<int> order;
  std::vector<MutexGuard> held;
  auto a = loop.start(take(mutex, 1, order, held));
  auto b = loop.start(take(mutex, 2, order, held));
  auto c = loop.start(take(mutex, 3, order, held));
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1}));
  held.clear();  // 1 unlocks: 2 gets it, 3 still waits
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // A newcomer queues behind 3 instead of taking the lock when it is released.
  auto d = loop.start(take(mutex, 4, order, held));
  held.clear();
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  held.clear();
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  held.clear();
  EXPECT_TRUE(a.returned() && b.returned() && c.returned() && d.returned());
}

TEST(Mutex, CancelledWaiterIsSkipped) {
  Loop loop;
  Mutex mutex;
  std::vector<int> order;
  std::vector<MutexGuard> held;
  auto a = loop.start(take(mutex, 1, order, held));
  auto b = loop.start(take(mutex, 2, order, held));
  auto c = loop.start(take(mutex, 3, order, held));
  loop.run();
  b.abort();
  loop.run();
  EXPECT_TRUE(b.aborted());
  held.clear();
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  held.clear();
  // Unlocked again: a fresh lock succeeds at once.
  auto d = loop.start(take(mutex, 4, order, held));
  loop.run();
  EXPECT_TRUE(d.returned());
  held.clear();
}

TEST(Mutex, GuardUnlocksEarlyAndMoves) {
  Loop loop;
  Mutex mutex;
  auto first = loop.start(mutex.lock());
  loop.run();
  MutexGuard moved = std::move(first.value());
  EXPECT_TRUE(moved.owns_lock());
  auto second = loop.start(mutex.lock());
  loop.run();
  EXPECT_FALSE(second.done());
  moved.unlock();
  EXPECT_FALSE(moved.owns_lock());
  loop.run();
  EXPECT_TRUE(second.returned());
}

}  // namespace
}  // namespace mutex_test
}  // namespace qv::async
