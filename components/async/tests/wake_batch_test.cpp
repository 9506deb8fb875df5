// tests/wake_batch_test.cpp - how woken coroutines are handed off: in place on the waking thread's
// own executor, together for those woken in one batch, never in place while closing, and after the
// waking step for a deferred batch.
#include "qv/async/wake_batch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "qv/async/deferred_wake_batch.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace wake_batch_test {
namespace {

namespace asio = boost::asio;
using testing::Loop;
using testing::Started;

boost::asio::awaitable<void> send_then_look(QueueSender<int> tx, Started<std::optional<int>> receiver, bool& done_then) {
  const bool sent = co_await tx.send(7);
  EXPECT_TRUE(sent);
  done_then = receiver.done();
}

TEST(WakeBatch, AWaiterOnTheWakingThreadsExecutorResumesWithoutAPost) {
  Loop loop;
  auto [tx, rx] = bounded<int>(4);
  auto received = loop.start(rx.recv());
  loop.run();
  ASSERT_FALSE(received.done());
  bool done_when_send_returned = false;
  loop.start(send_then_look(tx, received, done_when_send_returned));
  loop.run();
  EXPECT_TRUE(done_when_send_returned) << "the receiver ran before the sender went on";
  EXPECT_EQ(received.value(), 7);
}

boost::asio::awaitable<void> close_then_look(QueueSender<int> tx, Started<std::optional<int>> receiver, bool& done_then) {
  { auto last = std::move(tx); }  // the last sender goes: the queue closes
  done_then = receiver.done();
  co_return;
}

TEST(WakeBatch, ClosingNeverResumesAWaiterInPlace) {
  Loop loop;
  auto [tx, rx] = bounded<int>(4);
  auto received = loop.start(rx.recv());
  loop.run();
  bool done_when_closed = true;
  loop.start(close_then_look(std::move(tx), received, done_when_closed));
  loop.run();
  EXPECT_FALSE(done_when_closed) << "closing posts its wakes";
  ASSERT_TRUE(received.returned());
  EXPECT_EQ(received.value(), std::nullopt);
}

boost::asio::awaitable<void> receive_into(QueueReceiver<int> rx, std::optional<int>& out) {
  out = co_await rx.recv();
}

enum class Batch : std::uint8_t { None, Together, AfterStep };

// Three coroutines of one io_context, parked on three queues, are woken from another thread.
struct HandOffCase {
  std::string name;
  bool on_strands;  // each coroutine on a strand of its own, as the runtime's tasks are
  Batch batch;
  std::size_t handlers_to_resume_all;
};

class WakeBatchHandOff : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(WakeBatchHandOff, OnePostCarriesEveryWaiterWokenTogether) {
  const HandOffCase& c = GetParam();
  asio::io_context io;
  std::array<std::optional<QueueSender<int>>, 3> senders;
  std::array<std::optional<int>, 3> received;
  for (std::size_t i = 0; i < senders.size(); ++i) {
    auto [tx, rx] = bounded<int>(1);
    senders[i].emplace(std::move(tx));
    if (c.on_strands) {
      asio::co_spawn(asio::make_strand(io), receive_into(std::move(rx), received[i]), asio::detached);
    } else {
      asio::co_spawn(io, receive_into(std::move(rx), received[i]), asio::detached);
    }
  }
  io.poll();  // every receiver parks

  const auto wake_all = [&senders] {
    for (std::size_t i = 0; i < senders.size(); ++i) EXPECT_EQ(senders[i]->try_send(static_cast<int>(i)), TrySend::Sent);
  };
  if (c.batch == Batch::Together) {
    const WakeBatch batch;
    wake_all();
  } else if (c.batch == Batch::AfterStep) {
    const DeferredWakeBatch batch;  // this thread runs no step of the io_context: plain posts
    wake_all();
  } else {
    wake_all();
  }
  io.restart();
  std::size_t handlers = 0;
  while (!(received[0] && received[1] && received[2]) && io.poll_one() == 1) ++handlers;
  EXPECT_EQ(handlers, c.handlers_to_resume_all);
  EXPECT_EQ(received, (std::array<std::optional<int>, 3>{0, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeBatchHandOff,
                         ::testing::Values(HandOffCase{"PlainBatched", false, Batch::Together, 1},
                                           HandOffCase{"StrandsBatched", true, Batch::Together, 1},
                                           HandOffCase{"PlainOneByOne", false, Batch::None, 3},
                                           HandOffCase{"StrandsOneByOne", true, Batch::None, 3},
                                           HandOffCase{"StrandsDeferredOffTheLoop", true, Batch::AfterStep, 3}),
                         [](const auto& test) { return test.param.name; });

// The threads that resumed the coroutines of one test; each coroutine holds its thread until a
// second thread has resumed one too (or the deadline passes), as a worker busy with a long batch.
struct Resumers {
  std::mutex mutex;
  std::condition_variable seen;
  std::set<std::thread::id> threads;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
};

boost::asio::awaitable<void> receive_and_hold(QueueReceiver<int> rx, Resumers& resumers) {
  static_cast<void>(co_await rx.recv());
  std::unique_lock lock(resumers.mutex);
  resumers.threads.insert(std::this_thread::get_id());
  resumers.seen.notify_all();
  resumers.seen.wait_until(lock, resumers.deadline, [&resumers] { return resumers.threads.size() > 1; });
}

// Parks `count` coroutines made by `receiver`, each on a strand of its own of an io_context made
// for two threads (as the runtime makes its own for its workers), then wakes them all in one batch
// while two threads run it; returns once both threads ran dry.
void wake_together_on_two_workers(int count,
                                  const std::function<boost::asio::awaitable<void>(QueueReceiver<int>)>& receiver) {
  asio::io_context io(2);
  auto work = asio::make_work_guard(io);
  std::vector<QueueSender<int>> senders;
  for (int i = 0; i < count; ++i) {
    auto [tx, rx] = bounded<int>(1);
    senders.push_back(std::move(tx));
    asio::co_spawn(asio::make_strand(io), receiver(std::move(rx)), asio::detached);
  }
  io.poll();  // every receiver parks
  io.restart();
  std::thread first([&io] { io.run(); });
  std::thread second([&io] { io.run(); });
  {
    const WakeBatch batch;
    for (QueueSender<int>& tx : senders) EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  }
  senders.clear();
  work.reset();
  first.join();
  second.join();
}

// A batch of many coroutines woken together is not resumed by the one worker that takes its post:
// the others take a share of it. (On a loop made for one thread, the whole batch is one handler:
// see OnePostCarriesEveryWaiterWokenTogether and the database writer's answers.)
TEST(WakeBatch, ALargeBatchIsSharedAmongTheContextsWorkers) {
  Resumers resumers;
  wake_together_on_two_workers(32,
                               [&resumers](QueueReceiver<int> rx) { return receive_and_hold(std::move(rx), resumers); });
  EXPECT_EQ(resumers.threads.size(), 2U);
}

// Counts the coroutines resumed, and holds the thread of the first one until all are (or the
// deadline passes), as a worker held up by one long coroutine of a batch.
struct HeldUp {
  std::mutex mutex;
  std::condition_variable resumed_one;
  int resumed = 0;
  bool held = false;
  bool all_resumed_while_held = false;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
};

boost::asio::awaitable<void> receive_first_held(QueueReceiver<int> rx, int of, HeldUp& state) {
  static_cast<void>(co_await rx.recv());
  std::unique_lock lock(state.mutex);
  ++state.resumed;
  state.resumed_one.notify_all();
  if (std::exchange(state.held, true)) co_return;
  state.all_resumed_while_held =
      state.resumed_one.wait_until(lock, state.deadline, [&state, of] { return state.resumed == of; });
}

TEST(WakeBatch, AWorkerHeldUpByOneCoroutineOfABatchHoldsUpNoOther) {
  constexpr int kWaiters = 32;
  HeldUp state;
  wake_together_on_two_workers(
      kWaiters, [&state](QueueReceiver<int> rx) { return receive_first_held(std::move(rx), kWaiters, state); });
  EXPECT_TRUE(state.all_resumed_while_held) << "the other worker resumed every other coroutine meanwhile";
  EXPECT_EQ(state.resumed, kWaiters);
}

// Counts its own destruction: a coroutine frame's, when the coroutine never resumes.
struct Destroyed {
  int& count;
  ~Destroyed() { ++count; }
};

boost::asio::awaitable<void> receive_counting_frame(QueueReceiver<int> rx, int& frames_destroyed) {
  const Destroyed noted{frames_destroyed};
  static_cast<void>(co_await rx.recv());
}

TEST(WakeBatch, ABatchNeverRunIsDestroyedWithItsContext) {
  constexpr int kWaiters = 40;
  int frames_destroyed = 0;
  std::vector<QueueSender<int>> senders;  // outlive the io_context, whose frames hold their queues
  {
    asio::io_context io(4);
    for (int i = 0; i < kWaiters; ++i) {
      auto [tx, rx] = bounded<int>(1);
      senders.push_back(std::move(tx));
      asio::co_spawn(asio::make_strand(io), receive_counting_frame(std::move(rx), frames_destroyed), asio::detached);
    }
    io.poll();  // every receiver parks
    const WakeBatch batch;
    for (QueueSender<int>& tx : senders) EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  }
  EXPECT_EQ(frames_destroyed, kWaiters);
}

boost::asio::awaitable<void> receive_all(QueueReceiver<int> rx, std::size_t count, std::vector<int>& out) {
  while (out.size() < count) {
    auto value = co_await rx.recv();
    if (!value) co_return;
    out.push_back(*value);
  }
}

TEST(DeferredWakeBatch, AReaderWokenInOneStepRunsAfterItAndTakesEverythingQueuedMeanwhile) {
  for (const bool on_strand : {false, true}) {
    SCOPED_TRACE(on_strand ? "strand" : "plain");
    asio::io_context io;
    auto [tx, rx] = bounded<int>(8);
    std::vector<int> received;
    if (on_strand) {
      asio::co_spawn(asio::make_strand(io), receive_all(std::move(rx), 3, received), asio::detached);
    } else {
      asio::co_spawn(io, receive_all(std::move(rx), 3, received), asio::detached);
    }
    io.poll();  // the reader parks
    std::vector<std::size_t> seen_while_sending;
    asio::post(io, [&tx, &received, &seen_while_sending] {
      for (const int value : {1, 2, 3}) {
        {
          const DeferredWakeBatch batch;
          EXPECT_EQ(tx.try_send(value), TrySend::Sent);
        }
        seen_while_sending.push_back(received.size());
      }
    });
    io.restart();
    std::size_t handlers = 0;
    while (received.size() < 3 && io.poll_one() == 1) ++handlers;
    EXPECT_EQ(seen_while_sending, (std::vector<std::size_t>{0, 0, 0})) << "nothing runs in the sender's step";
    EXPECT_EQ(handlers, 2U) << "the sending step, then one resumption for all three values";
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace wake_batch_test
}  // namespace qv::async
