// tests/retry_test.cpp - the back-off table, jitter bounds and the injectable jitter.
#include "qv/async/retry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::async {
namespace retry_test {
namespace {

// Checks the delay computed for a retry attempt and a jitter factor, first as a plain function
// against a table, then through RetrySchedule, which gets its factor from a callable or from its
// default source.
struct DelayCase {
  std::uint32_t attempt;
  double factor;
  std::int64_t expected_ms;
};

class RetryDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(RetryDelay, MatchesTheTable) {
  const auto& c = GetParam();
  EXPECT_EQ(retry_delay_ms(c.attempt, c.factor), c.expected_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryDelay,
    ::testing::Values(DelayCase{0, 1.0, 1000}, DelayCase{1, 1.0, 1000}, DelayCase{2, 1.0, 2000},
                      DelayCase{3, 1.0, 4000}, DelayCase{4, 1.0, 8000}, DelayCase{5, 1.0, 16000},
                      DelayCase{6, 1.0, 30000}, DelayCase{7, 1.0, 30000},
                      DelayCase{std::numeric_limits<std::uint32_t>::max(), 1.0, 30000},
                      // jitter bounds and clamping
                      DelayCase{1, 0.8, 800}, DelayCase{1, 1.2, 1200}, DelayCase{6, 0.8, 24000},
                      DelayCase{6, 1.2, 36000}, DelayCase{2, 0.0, 1600}, DelayCase{2, 5.0, 2400},
                      DelayCase{2, -1.0, 1600}, DelayCase{2, std::nan(""), 2000},
                      // rounding to the closest millisecond
                      DelayCase{1, 1.0004, 1000}, DelayCase{1, 1.0006, 1001}));

TEST(RetrySchedule, UsesTheInjectedJitter) {
  double next = 0.8;
  // Captures `next` by reference, so the change below reaches the schedule, which must ask for a
  // factor at each call.
  RetrySchedule schedule([&next] { return next; });
  EXPECT_EQ(schedule.delay_ms(1), 800);
  next = 1.2;
  EXPECT_EQ(schedule.delay_ms(7), 36000);
}

TEST(RetrySchedule, DefaultJitterStaysWithinBounds) {
  RetrySchedule schedule;
  for (int i = 0; i < 1000; ++i) {
    // Attempt 6 is at the 30000 cap, so the limits are 30000 * 0.8 and 30000 * 1.2.
    const std::int64_t delay = schedule.delay_ms(6);
    ASSERT_GE(delay, 24000);
    ASSERT_LE(delay, 36000);
  }
}

}  // namespace
}  // namespace retry_test
}  // namespace qv::async
