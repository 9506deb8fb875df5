// tests/notify_test.cpp - the single-permit notify.
#include "qv/async/notify.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"

namespace qv::async {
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

}  // namespace
}  // namespace qv::async
