// tests/backoff_test.cpp - retry waits, the server's delay and the rate-limit bounds.
#include "qv/roblox_uplink/backoff.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace qv::roblox_uplink {
namespace backoff_test {
namespace {

TEST(Backoff, WaitsFollowTheTableStretchedByTheRandomFactor) {
  struct Case {
    std::uint32_t attempt;
    std::optional<std::uint64_t> retry_after_ms;
    double r;
    std::int64_t wait_ms;
  };
  // The cases fit a factor of 0.8 + 0.4 * r, with r held to 0..1: attempt 1 gives 800, 1000 or
  // 1200 ms for r of 0, 0.5 or 1. The cap holds before and after stretching: attempt 6 gives 30000
  // * 0.8 = 24000 at r = 0, and 30000 rather than 36000 at r = 1.
  const std::vector<Case> cases{
      {0, std::nullopt, 0.5, 1000},  {1, std::nullopt, 0.5, 1000},   {2, std::nullopt, 0.5, 2000},
      {5, std::nullopt, 0.5, 16000}, {6, std::nullopt, 0.0, 24000},  {6, std::nullopt, 1.0, 30000},
      {400, std::nullopt, 1.0, 30000}, {1, std::nullopt, 0.0, 800},  {1, std::nullopt, 1.0, 1200},
      {1, std::nullopt, -3.0, 800},  {1, std::nullopt, 7.0, 1200},
      // With a server delay: the first attempt waits exactly that delay.
      {1, 2000, 0.5, 2000},          {2, 2000, 0.5, 2000},           {3, 2000, 1.0, 2400},
      {1, 45000, 0.5, 30000},        {4, std::numeric_limits<std::uint64_t>::max(), 0.5, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attempt << " " << c.retry_after_ms.value_or(0) << " " << c.r);
    EXPECT_EQ(backoff_delay(c.attempt, c.retry_after_ms, c.r), c.wait_ms);
  }
}

// Both bounds are tested at the edge and one past it. The largest uint64 does not fit the signed
// result, so it shows that the bound is applied before the value could turn negative.
TEST(Backoff, RateLimitedWaitsAreHeldBetweenOneSecondAndTenMinutes) {
  EXPECT_EQ(rate_limited_wait_ms(0), 1'000);
  EXPECT_EQ(rate_limited_wait_ms(999), 1'000);
  EXPECT_EQ(rate_limited_wait_ms(45'000), 45'000);
  EXPECT_EQ(rate_limited_wait_ms(600'000), 600'000);
  EXPECT_EQ(rate_limited_wait_ms(600'001), 600'000);
  EXPECT_EQ(rate_limited_wait_ms(std::numeric_limits<std::uint64_t>::max()), 600'000);
}

}  // namespace
}  // namespace backoff_test
}  // namespace qv::roblox_uplink
