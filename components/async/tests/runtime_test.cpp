// tests/runtime_test.cpp - the multi-threaded runtime: tasks, abort, join, blocking pool, stop.
#include "qv/async/runtime.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/cores.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/thread.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::async {
namespace runtime_test {
namespace {

// Sets a flag when destroyed, to see that an aborted task unwound its frame.
struct Unwound {
  // A reference, because the flag is read after the frame holding the guard is gone; it is atomic
  // because a worker may set it while the test thread reads it.
  std::atomic<bool>& flag;
  ~Unwound() { flag = true; }
};

// Nobody notifies `never`, so only cancellation or destruction ends this coroutine. The guard is a
// local of the frame, so its destructor marks the unwinding. Both arguments are references and
// must outlive the task.
boost::asio::awaitable<void> wait_forever(Notify& never, std::atomic<bool>& unwound) {
  Unwound guard{unwound};
  co_await never.wait();
}

TEST(Runtime, ThreadCounts) {
  Runtime defaults;
  // The defaults follow the usable cores but have floors of 2 workers and 4 blocking threads: one
  // core gives 2 and 4, eight cores give 8 and 8.
  EXPECT_EQ(defaults.worker_count(), std::max<std::size_t>(usable_cores(), 2));
  EXPECT_EQ(defaults.blocking_count(), std::max<std::size_t>(usable_cores(), 4));
  Runtime custom({.worker_threads = 3, .blocking_threads = 1});
  EXPECT_EQ(custom.worker_count(), 3U);
  EXPECT_EQ(custom.blocking_count(), 1U);
}

// A process held to fewer cores than the machine has (taskset, a container) gets threads for
// the cores it may use, not for the machine's.
TEST(Runtime, DefaultCountsFollowTheCoresAllowed) {
  std::size_t workers = 0;
  std::size_t cores = 0;
  // Affinity set with pid 0 applies to the calling thread and is inherited by threads it creates.
  // A thread of its own keeps the narrowed mask away from the other tests.
  std::thread held([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    // The core this thread is running on is surely one it may use, which a fixed core number might
    // not be.
    CPU_SET(sched_getcpu(), &one);
    // A failed ASSERT returns only from this lambda; the counts then stay 0 and the checks after
    // the join fail too.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    cores = usable_cores();
    // A worker count of 0 asks for the default, so the floor of 2 applies although only one core
    // is usable.
    Runtime runtime({.worker_threads = 0, .blocking_threads = 1});
    workers = runtime.worker_count();
  });
  held.join();
  EXPECT_EQ(cores, 1U);
  EXPECT_EQ(workers, 2U);  // the floor, not the machine's cores
}

TEST(Runtime, SpawnedTaskRunsAndCanBeJoined) {
  Runtime runtime({.worker_threads = 2});
  auto [tx, rx] = bounded<std::string>(1);
  // The lambda captures nothing and takes the sender as a parameter. Parameters are copied into
  // the coroutine frame, while captures would die with the temporary lambda at the end of this
  // statement.
  auto producer = runtime.spawn([](QueueSender<std::string> out) -> boost::asio::awaitable<void> {
    co_await out.send(current_thread_name());
  }(tx));
  // A second task joins the first and reports back.
  auto [done_tx, done_rx] = bounded<bool>(1);
  runtime.spawn([](TaskHandle task, QueueSender<bool> out) -> boost::asio::awaitable<void> {
    // `join` suspends this coroutine and leaves its worker free, whereas `wait`, used below from
    // the test thread, blocks the caller.
    co_await task.join();
    co_await out.send(task.done());
  }(producer, done_tx));
  EXPECT_EQ(rx.blocking_recv(), "rt-worker");
  EXPECT_EQ(done_rx.blocking_recv(), true);
  producer.wait();
  EXPECT_TRUE(producer.done());
}

TEST(Runtime, AbortCancelsAParkedTaskAndItUnwinds) {
  Runtime runtime({.worker_threads = 2});
  Notify never;
  std::atomic<bool> unwound{false};
  auto task = runtime.spawn(wait_forever(never, unwound));
  EXPECT_FALSE(task.done());
  task.abort();
  // `wait` must not return before the frame's locals are destroyed, because the flag is read right
  // after it.
  task.wait();
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(unwound);
}

TEST(Runtime, AbortCancelsARealSleep) {
  Runtime runtime({.worker_threads = 2});
  SystemClock clock;
  auto task = runtime.spawn(clock.sleep_for(3'600'000));
  task.abort();
  // If the abort did not cut the sleep short, this would block for the sleep's whole length.
  task.wait();
  EXPECT_TRUE(task.done());
}

TEST(Runtime, BlockingWorkRunsOffTheWorkersAndResumesOnOne) {
  Runtime runtime({.worker_threads = 2, .blocking_threads = 2});
  auto [tx, rx] = bounded<std::string>(4);
  runtime.spawn([](Runtime& rt, QueueSender<std::string> out) -> boost::asio::awaitable<void> {
    // The task is suspended while the function runs on the blocking pool, and its return value
    // becomes the result of the await.
    const std::string ran_on = co_await rt.run_blocking([] { return current_thread_name(); });
    co_await out.send(ran_on);
    // Reads the thread name again after the await, to show that the coroutine itself went back to
    // a worker.
    co_await out.send(current_thread_name());
    co_await rt.run_blocking([] {});  // void functions too
    co_await out.send("void done");
  }(runtime, tx));
  EXPECT_EQ(rx.blocking_recv(), "rt-blocking");
  EXPECT_EQ(rx.blocking_recv(), "rt-worker");
  EXPECT_EQ(rx.blocking_recv(), "void done");
}

TEST(Runtime, BlockingExceptionIsRethrownInTheTask) {
  Runtime runtime({.worker_threads = 2, .blocking_threads = 1});
  auto [tx, rx] = bounded<std::string>(1);
  runtime.spawn([](Runtime& rt, QueueSender<std::string> out) -> boost::asio::awaitable<void> {
    std::string outcome = "no exception";
    try {
      // The explicit `int` matters: a lambda that only throws would be deduced as void, and this
      // case is about a call that should have returned a value.
      co_await rt.run_blocking([]() -> int { throw std::runtime_error("disco lleno"); });
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    co_await out.send(outcome);
  }(runtime, tx));
  EXPECT_EQ(rx.blocking_recv(), "disco lleno");
}

// The start-up step and the exit path wait on block_on from the shell's thread: it hands back the
// value or the failure, and on a stopped runtime it fails at once instead of waiting.
TEST(Runtime, BlockOnHandsBackTheValueOrTheFailureAndNeverWaitsOnAStoppedRuntime) {
  Runtime runtime({.worker_threads = 2});
  EXPECT_EQ(block_on(runtime, []() -> boost::asio::awaitable<int> { co_return 7; }()), 7);
  EXPECT_THROW(block_on(runtime, []() -> boost::asio::awaitable<void> {
                 throw std::runtime_error("sin disco");
                 // Never reached, but it makes the lambda a coroutine, so the throw happens when
                 // the body is run and not while the argument is being built.
                 co_return;
               }()),
               std::runtime_error);
  runtime.stop();
  EXPECT_THROW(block_on(runtime, []() -> boost::asio::awaitable<int> { co_return 7; }()), std::future_error);
}

TEST(Runtime, StopAbortsEveryTaskAndJoins) {
  Notify never;
  std::atomic<bool> unwound_a{false};
  std::atomic<bool> unwound_b{false};
  // The handles, like `never` and the flags, are declared outside the block so that they outlive
  // the runtime and can be used after it is destroyed.
  TaskHandle a;
  TaskHandle b;
  {
    Runtime runtime({.worker_threads = 2});
    a = runtime.spawn(wait_forever(never, unwound_a));
    b = runtime.spawn(wait_forever(never, unwound_b));
    runtime.stop();
    // There is no `wait` before this check: `stop` itself must not return until the tasks have
    // ended.
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    auto late = runtime.spawn(wait_forever(never, unwound_a));
    EXPECT_TRUE(late.done());  // after stop a task never runs
    runtime.stop();            // idempotent
  }
  EXPECT_TRUE(unwound_a);
  EXPECT_TRUE(unwound_b);
  a.abort();  // handles outlive the runtime harmlessly
}

TEST(Runtime, TaskFailureIsLoggedAndCancellationIsNot) {
  // Installed before the runtime starts and read after the inner block has destroyed it, so both
  // tasks are over when the events are counted.
  qv::log::ScopedCapture capture;
  {
    Runtime runtime({.worker_threads = 2});
    auto failing = runtime.spawn([]() -> boost::asio::awaitable<void> {
      throw std::runtime_error("boom");
      co_return;
    }(), "control-channel");
    failing.wait();
    Notify never;
    std::atomic<bool> unwound{false};
    auto aborted = runtime.spawn(wait_forever(never, unwound), "quiet");
    aborted.abort();
    aborted.wait();
  }
  const auto events = capture.sink().events_with_key("task.panicked");
  // Two tasks ended early, but only the one that threw its own error may leave an event; the
  // aborted "quiet" task must not add a second.
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].text("task"), "control-channel");
  EXPECT_EQ(events[0].text("error"), "boom");
}

TEST(Runtime, ManyProducersOnWorkersOneConsumerThread) {
  constexpr int kProducers = 6;
  constexpr int kPerProducer = 2000;
  Runtime runtime({.worker_threads = 4});
  auto [tx, rx] = bounded<int>(16);
  for (int p = 0; p < kProducers; ++p) {
    runtime.spawn([](QueueSender<int> out, int base) -> boost::asio::awaitable<void> {
      for (int i = 0; i < kPerProducer; ++i) {
        // 12000 values pass through 16 slots, so producers are suspended here whenever the
        // consumer falls behind.
        co_await out.send(base + i);
      }
    }(tx, p * kPerProducer));
  }
  { auto drop = std::move(tx); }
  long long sum = 0;
  int count = 0;
  // Ends when the queue is closed and drained. That needs every sender gone, which is why the
  // test's own `tx` is dropped above; otherwise this would block after the last value.
  while (auto value = rx.blocking_recv()) {
    sum += *value;
    ++count;
  }
  constexpr int kTotal = kProducers * kPerProducer;
  EXPECT_EQ(count, kTotal);
  // Task p sends p * 2000 to p * 2000 + 1999, so together they cover 0 to 11999 once each, with a
  // sum of 71994000. One value lost and another doubled would keep the count right but change this
  // sum.
  EXPECT_EQ(sum, static_cast<long long>(kTotal) * (kTotal - 1) / 2);
}

}  // namespace
}  // namespace runtime_test
}  // namespace qv::async
