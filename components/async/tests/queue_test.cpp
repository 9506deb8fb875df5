// tests/queue_test.cpp - the bounded queue: order, back-pressure, try_send, closing, cancellation.
#include "qv/async/queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace queue_test {
namespace {

using testing::Loop;

TEST(Queue, TrySendReportsFullAndClosed) {
  auto [tx, rx] = bounded<int>(2);
  EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  EXPECT_EQ(tx.try_send(2), TrySend::Sent);
  EXPECT_EQ(tx.try_send(3), TrySend::Full);
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(tx.try_send(4), TrySend::Sent);
  rx.close();
  EXPECT_EQ(tx.try_send(5), TrySend::Closed);
  // What was queued before the close is still delivered, in order.
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), 4);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
  EXPECT_TRUE(rx.is_closed());
}

TEST(Queue, ZeroCapacityHoldsOne) {
  auto [tx, rx] = bounded<int>(0);
  EXPECT_EQ(tx.try_send(1), TrySend::Sent);
  EXPECT_EQ(tx.try_send(2), TrySend::Full);
}

TEST(Queue, UnboundedNeverFillsAndStillCloses) {
  auto [tx, rx] = unbounded<int>();
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(tx.try_send(i), TrySend::Sent);
  EXPECT_EQ(rx.try_recv(), 0);
  rx.close();
  EXPECT_EQ(tx.try_send(1), TrySend::Closed);
}

// The buffer is a ring that grows while it wraps round and gives its memory back once drained
// after a burst: values keep their order through each of those, and strings stay intact.
TEST(Queue, OrderSurvivesWrapGrowthAndRelease) {
  auto [tx, rx] = unbounded<std::string>();
  const auto value = [](int n) { return std::string("value number ").append(std::to_string(n)); };
  int next_sent = 0;
  int next_taken = 0;
  const auto send = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(tx.try_send(value(next_sent++)), TrySend::Sent);
  };
  const auto take = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(rx.try_recv(), value(next_taken++));
  };
  send(12);
  take(9);
  send(40);  // wraps round the first ring, then grows twice from the middle
  take(20);
  send(3000);  // past the size a drained ring keeps
  take(3023);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
  send(5);
  take(5);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Queue, SendWaitsWhileFullAndKeepsOrder) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  auto first = loop.start(tx.send(1));
  auto second = loop.start(tx.send(2));
  auto third = loop.start(tx.send(3));
  loop.run();
  EXPECT_TRUE(first.returned());
  EXPECT_FALSE(second.done());
  EXPECT_FALSE(third.done());

  std::vector<int> got;
  for (int i = 0; i < 3; ++i) {
    auto received = loop.start(rx.recv());
    loop.run();
    ASSERT_TRUE(received.returned());
    got.push_back(received.value().value());
  }
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(second.value());
  EXPECT_TRUE(third.value());
}

TEST(Queue, WaitingReceiverGetsTheValueDirectly) {
  Loop loop;
  auto [tx, rx] = bounded<std::string>(4);
  auto received = loop.start(rx.recv());
  loop.run();
  EXPECT_FALSE(received.done());
  EXPECT_EQ(tx.try_send("hola"), TrySend::Sent);
  loop.run();
  ASSERT_TRUE(received.returned());
  EXPECT_EQ(received.value(), "hola");
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Queue, TakingManyAtOnceKeepsOrderAndRefillsFromWaitingSenders) {
  Loop loop;
  auto [tx, rx] = bounded<int>(2);
  ASSERT_EQ(tx.try_send(1), TrySend::Sent);
  ASSERT_EQ(tx.try_send(2), TrySend::Sent);
  auto third = loop.start(tx.send(3));
  auto fourth = loop.start(tx.send(4));
  loop.run();
  ASSERT_FALSE(third.done());

  std::deque<int> got;
  EXPECT_EQ(rx.try_recv_into(got, 3), 3U);  // both buffered, then 3 from its waiting sender
  loop.run();
  ASSERT_TRUE(third.returned());
  ASSERT_TRUE(fourth.returned());
  EXPECT_TRUE(third.value());
  EXPECT_TRUE(fourth.value());  // moved into the room the take left
  EXPECT_EQ(rx.try_recv_into(got, 5), 1U);
  EXPECT_EQ(rx.try_recv_into(got, 5), 0U);
  EXPECT_EQ(got, (std::deque<int>{1, 2, 3, 4}));
}

// Every way a queue closes wakes every waiter on both sides.
struct CloseCase {
  const char* name;
  std::function<void(QueueSender<int>&, QueueReceiver<int>&)> close;
};

class QueueClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(QueueClose, WakesPendingSendersWithFalse) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  ASSERT_EQ(tx.try_send(0), TrySend::Sent);
  auto spare = tx;  // keeps a sender alive when the case drops `tx`
  auto a = loop.start(tx.send(1));
  auto b = loop.start(spare.send(2));
  loop.run();
  ASSERT_FALSE(a.done());
  GetParam().close(tx, rx);
  loop.run();
  ASSERT_TRUE(a.returned());
  ASSERT_TRUE(b.returned());
  EXPECT_FALSE(a.value());
  EXPECT_FALSE(b.value());
}

TEST_P(QueueClose, WakesPendingReceiversWithNullopt) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  auto spare = rx;
  auto a = loop.start(rx.recv());
  auto b = loop.start(spare.recv());
  loop.run();
  ASSERT_FALSE(a.done());
  GetParam().close(tx, rx);
  loop.run();
  ASSERT_TRUE(a.returned());
  ASSERT_TRUE(b.returned());
  EXPECT_EQ(a.value(), std::nullopt);
  EXPECT_EQ(b.value(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    AllWays, QueueClose,
    ::testing::Values(CloseCase{"SenderCloses", [](auto& tx, auto&) { tx.close(); }},
                      CloseCase{"ReceiverCloses", [](auto&, auto& rx) { rx.close(); }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Queue, LastSenderGoneLetsReceiverDrain) {
  Loop loop;
  auto [tx, rx] = bounded<int>(4);
  {
    auto copy = tx;
    ASSERT_EQ(copy.try_send(7), TrySend::Sent);
    { auto dropped = std::move(tx); }
    EXPECT_FALSE(rx.is_closed());  // `copy` is still a sender
  }
  EXPECT_TRUE(rx.is_closed());
  auto first = loop.start(rx.recv());
  loop.run();
  EXPECT_EQ(first.value(), 7);
  auto second = loop.start(rx.recv());
  loop.run();
  EXPECT_EQ(second.value(), std::nullopt);
}

TEST(Queue, LastReceiverGoneFailsSenders) {
  auto [tx, rx] = bounded<int>(4);
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.try_send(1), TrySend::Closed);
}

TEST(Queue, AbortedReceiverTakesNothing) {
  Loop loop;
  auto [tx, rx] = bounded<int>(4);
  auto aborted = loop.start(rx.recv());
  auto patient = loop.start(rx.recv());
  loop.run();
  aborted.abort();
  loop.run();
  EXPECT_TRUE(aborted.aborted());
  ASSERT_EQ(tx.try_send(5), TrySend::Sent);
  loop.run();
  ASSERT_TRUE(patient.returned());
  EXPECT_EQ(patient.value(), 5);
}

TEST(Queue, AbortedSenderQueuesNothing) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  ASSERT_EQ(tx.try_send(1), TrySend::Sent);
  auto aborted = loop.start(tx.send(2));
  auto patient = loop.start(tx.send(3));
  loop.run();
  aborted.abort();
  loop.run();
  EXPECT_TRUE(aborted.aborted());
  EXPECT_EQ(rx.try_recv(), 1);
  loop.run();
  EXPECT_TRUE(patient.returned());
  EXPECT_EQ(rx.try_recv(), 3);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Queue, AbortAfterHandOverStillDeliversTheValue) {
  Loop loop;
  auto [tx, rx] = bounded<int>(1);
  auto received = loop.start(rx.recv());
  loop.run();
  ASSERT_EQ(tx.try_send(9), TrySend::Sent);  // handed to the waiting receiver
  received.abort();                            // arrives before the receiver ran again
  loop.run();
  ASSERT_TRUE(received.returned());
  EXPECT_EQ(received.value(), 9);
}

TEST(Queue, BlockingEndsMoveEverythingAcrossThreads) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  auto [tx, rx] = bounded<int>(8);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([sender = tx, p]() mutable {
      for (int i = 0; i < kPerProducer; ++i) {
        ASSERT_TRUE(sender.blocking_send(p * kPerProducer + i));
      }
    });
  }
  { auto done_with_it = std::move(tx); }
  std::vector<int> last(kProducers, -1);
  long long sum = 0;
  int count = 0;
  while (auto value = rx.blocking_recv()) {
    const int producer = *value / kPerProducer;
    EXPECT_GT(*value, last[producer]);  // each producer's values arrive in its order
    last[producer] = *value;
    sum += *value;
    ++count;
  }
  for (auto& producer : producers) {
    producer.join();
  }
  constexpr int kTotal = kProducers * kPerProducer;
  EXPECT_EQ(count, kTotal);
  EXPECT_EQ(sum, static_cast<long long>(kTotal) * (kTotal - 1) / 2);
}

// An io_context torn down with a receiver parked on one strand and the last sender held by a
// coroutine of another: destroying the sender's frame closes the queue, and the wake's post to
// the stopped strand destroys the receiver's frame, which releases its handle of the same queue.
// That release must not find the queue's lock still held by the close.
TEST(Queue, TearingDownTheContextWithParkedEndsDoesNotDeadlock) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread teardown([&finished] {
    {
      boost::asio::io_context context;
      auto [tx, rx] = bounded<int>(1);
      boost::asio::co_spawn(
          boost::asio::make_strand(context),
          [rx = std::move(rx)]() mutable -> boost::asio::awaitable<void> { (void)co_await rx.recv(); },
          boost::asio::detached);
      boost::asio::co_spawn(
          boost::asio::make_strand(context),
          [tx = std::move(tx)]() mutable -> boost::asio::awaitable<void> {
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
            co_await timer.async_wait(boost::asio::use_awaitable);
          },
          boost::asio::detached);
      context.poll();  // both ends park
    }
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    teardown.detach();
    FAIL() << "destroying the io_context deadlocked";
  }
  teardown.join();
}

}  // namespace
}  // namespace queue_test
}  // namespace qv::async
