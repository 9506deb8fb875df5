// tests/once_signal_test.cpp - the lock-free parking spot of one reply: set before or while a
// coroutine waits, from another thread, never resumed in place, cancelled, and in a batch.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "qv/async/detail/wait_list.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/wake_batch.hpp"

namespace qv::async {
namespace once_signal_test {
namespace {

using detail::OnceSignal;
using testing::Loop;

// Parks coroutines on a OnceSignal and sets it from the test body, another coroutine or another
// thread. The reader holds `written` by reference and copies it only after its wait ends, so its
// result shows what was stored by the time it woke. Both referenced objects must therefore outlive
// the reader. The Loop tests call `run` between steps, so the reader is already parked, or has
// already seen the wake or the abort, when the next check is made.
boost::asio::awaitable<std::string> read_after(OnceSignal& signal, const std::string& written) {
  co_await signal.wait();
  co_return written;
}

TEST(OnceSignal, SetBeforeOrWhileWaiting) {
  for (const bool wait_first : {false, true}) {
    SCOPED_TRACE(wait_first ? "waits first" : "set first");
    Loop loop;
    OnceSignal signal;
    std::string written;
    if (!wait_first) {
      written = "listo";
      signal.set();
      EXPECT_TRUE(signal.is_set());
    }
    auto read = loop.start(read_after(signal, written));
    loop.run();
    if (wait_first) {
      EXPECT_FALSE(read.done());
      EXPECT_FALSE(signal.is_set());
      written = "listo";
      signal.set();
      loop.run();
    }
    ASSERT_TRUE(read.returned());
    EXPECT_EQ(read.value(), "listo");
  }
}

// What the setting thread wrote before `set` is what the woken coroutine reads, each time.
TEST(OnceSignal, SetFromAnotherThreadPublishesWhatWasWrittenBefore) {
  constexpr int kRounds = 2000;
  boost::asio::io_context io;
  std::vector<OnceSignal> signals(kRounds);
  std::vector<int> values(kRounds, 0);
  std::atomic<int> seen{0};
  for (int i = 0; i < kRounds; ++i) {
    boost::asio::co_spawn(
        boost::asio::make_strand(io),
        [&, i]() -> boost::asio::awaitable<void> {
          // `i` is captured by value because the loop moves on before this body runs; the vectors
          // are captured by reference and are not resized after this.
          co_await signals[i].wait();
          // `values[i]` is a plain int, so only the set-to-wake ordering makes this read sound. A
          // stale 0 is not counted and leaves `seen` below 2000.
          if (values[i] == i + 1) seen.fetch_add(1);
        },
        boost::asio::detached);
  }
  // Holds `run` open until every signal is set. After the reset it returns once no work is left,
  // so the join comes after the last count.
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  for (int i = 0; i < kRounds; ++i) {
    values[i] = i + 1;
    signals[i].set();
  }
  work.reset();
  runner.join();
  EXPECT_EQ(seen.load(), kRounds);
}

// Samples `reader.done()` in the same step as `set`, with no suspension between them. A wake that
// resumed the reader inside `set` would already show it as done here.
boost::asio::awaitable<void> set_then_look(OnceSignal& signal, testing::Started<std::string> reader, bool& done_then) {
  signal.set();
  done_then = reader.done();
  co_return;
}

TEST(OnceSignal, AWaiterOnTheSettingThreadsExecutorIsPostedNotResumedInPlace) {
  Loop loop;
  OnceSignal signal;
  const std::string written = "x";
  auto read = loop.start(read_after(signal, written));
  loop.run();
  // Starts as true so that the check below also fails if `set_then_look` never ran.
  bool done_when_set = true;
  loop.start(set_then_look(signal, read, done_when_set));
  loop.run();
  EXPECT_FALSE(done_when_set);
  EXPECT_TRUE(read.returned());
}

TEST(OnceSignal, ACancelledWaitThrowsAndALaterSetFindsNobody) {
  Loop loop;
  OnceSignal signal;
  const std::string written;
  auto read = loop.start(read_after(signal, written));
  loop.run();
  read.abort();
  loop.run();
  EXPECT_TRUE(read.aborted());
  // The reader has already left its wait by exception, so this wakes nobody, yet the signal must
  // still end up set.
  signal.set();
  loop.run();
  EXPECT_TRUE(signal.is_set());
}

TEST(OnceSignal, SignalsSetInOneBatchAreHandedOffInOnePost) {
  boost::asio::io_context io;
  std::vector<OnceSignal> signals(3);
  int resumed = 0;
  for (auto& signal : signals) {
    boost::asio::co_spawn(
        boost::asio::make_strand(io),
        [&signal, &resumed]() -> boost::asio::awaitable<void> {
          co_await signal.wait();
          ++resumed;
        },
        boost::asio::detached);
  }
  // Runs what is ready without blocking, so all three coroutines are parked before the batch
  // opens.
  io.poll();
  {
    const WakeBatch batch;
    for (auto& signal : signals) signal.set();
  }
  // A poll that runs out of work leaves the context stopped, and `poll_one` would then return 0
  // without running anything.
  io.restart();
  std::size_t handlers = 0;
  while (resumed < 3 && io.poll_one() == 1) ++handlers;
  EXPECT_EQ(resumed, 3);
  // The waiters sit on three different strands, so one handler for all three shows that the wakes
  // were joined and not posted one by one.
  EXPECT_EQ(handlers, 1U);
}

}  // namespace
}  // namespace once_signal_test
}  // namespace qv::async
