// tests/broadcast_test.cpp - the broadcast channel: fan-out, lag counting, closing.
#include "qv/async/broadcast.hpp"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "qv/async/test_loop.hpp"

namespace qv::async {
namespace broadcast_test {
namespace {

using testing::Loop;

// Everything a receiver can read right now, messages as values and lags as -missed.
std::vector<long long> drain(BroadcastReceiver<int>& rx) {
  std::vector<long long> seen;
  // Each try_recv consumes what it returns, so a second drain of the same receiver starts where
  // this one stopped. The loop ends at an empty result or at Closed. The tests send no negative
  // numbers, so a negative entry is always a lag.
  while (auto item = rx.try_recv()) {
    if (const int* message = std::get_if<int>(&*item)) {
      seen.push_back(*message);
    } else if (const Lagged* lagged = std::get_if<Lagged>(&*item)) {
      // The cast comes before the minus, so the negation is done in signed arithmetic.
      seen.push_back(-static_cast<long long>(lagged->missed));
    } else {
      break;  // Closed
    }
  }
  return seen;
}

TEST(Broadcast, EveryReceiverSeesEveryMessage) {
  Loop loop;
  auto tx = broadcast<int>(8);
  auto a = tx.subscribe();
  auto b = tx.subscribe();
  // This receive parks before anything is sent, so it takes message 1 itself and the later drain
  // of a finds only 2, while b still holds both.
  auto waiting = loop.start(a.recv());
  loop.run();
  EXPECT_FALSE(waiting.done());
  tx.send(1);
  tx.send(2);
  loop.run();
  ASSERT_TRUE(waiting.returned());
  EXPECT_EQ(std::get<int>(waiting.value()), 1);
  EXPECT_EQ(drain(a), (std::vector<long long>{2}));
  EXPECT_EQ(drain(b), (std::vector<long long>{1, 2}));
}

struct LagCase {
  std::size_t capacity;
  int sent;
  std::vector<long long> expected;  // lag as -missed, then the kept messages
};

class BroadcastLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(BroadcastLag, LaggingReceiverSkipsToTheOldestKeptMessage) {
  const auto& param = GetParam();
  auto tx = broadcast<int>(param.capacity);
  auto rx = tx.subscribe();
  for (int i = 0; i < param.sent; ++i) {
    tx.send(i);
  }
  // With capacity 4 and 10 sent, messages 0 to 5 are overwritten: the receiver first reads one lag
  // of 6, then 6, 7, 8 and 9.
  EXPECT_EQ(drain(rx), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadcastLag,
                         ::testing::Values(LagCase{4, 4, {0, 1, 2, 3}},            // exactly full: no lag
                                           LagCase{4, 5, {-1, 1, 2, 3, 4}},        // one overwritten
                                           LagCase{4, 10, {-6, 6, 7, 8, 9}},       // far behind
                                           LagCase{1, 3, {-2, 2}}));               // single slot

TEST(Broadcast, LateSubscriberSeesOnlyLaterMessages) {
  auto tx = broadcast<int>(4);
  auto early = tx.subscribe();
  tx.send(1);
  // The cursor of late starts after message 1, which is still in the buffer for early.
  auto late = tx.subscribe();
  tx.send(2);
  EXPECT_EQ(drain(early), (std::vector<long long>{1, 2}));
  EXPECT_EQ(drain(late), (std::vector<long long>{2}));
}

TEST(Broadcast, ReceiversDrainThenSeeClosed) {
  Loop loop;
  auto tx = broadcast<int>(4);
  auto rx = tx.subscribe();
  auto idle = tx.subscribe();
  auto pending = loop.start(idle.recv());
  loop.run();
  // The loop does not run between this send and the sender's destruction, so the parked receive
  // must still return 1 rather than Closed.
  tx.send(1);
  { auto dropped = std::move(tx); }
  loop.run();
  EXPECT_EQ(std::get<int>(pending.value()), 1);
  // This receiver first reads after the close: the kept message comes before Closed.
  auto first = loop.start(rx.recv());
  loop.run();
  EXPECT_EQ(std::get<int>(first.value()), 1);
  auto second = loop.start(rx.recv());
  loop.run();
  ASSERT_TRUE(second.returned());
  EXPECT_TRUE(std::holds_alternative<Closed>(second.value()));
}

TEST(Broadcast, CopiedReceiverKeepsItsOwnCursor) {
  auto tx = broadcast<int>(4);
  auto rx = tx.subscribe();
  tx.send(1);
  tx.send(2);
  // Moves rx past message 1 before the copy, so both cursors stand at 2.
  ASSERT_TRUE(rx.try_recv().has_value());
  auto copy = rx;
  EXPECT_EQ(drain(rx), (std::vector<long long>{2}));
  // A cursor shared with rx would leave nothing here, since rx was drained first.
  EXPECT_EQ(drain(copy), (std::vector<long long>{2}));
}

}  // namespace
}  // namespace broadcast_test
}  // namespace qv::async
