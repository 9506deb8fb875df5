// Tests of the wall-clock milliseconds at fixed instants.
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace qv::app::platform {
namespace clock_test {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

TEST(Clock, UnixMillisecondsAtFixedInstants) {
  struct Case {
    nanoseconds since_epoch;
    std::int64_t expected_ms;
  };
  const Case cases[] = {
      {nanoseconds{0}, 0},
      // 2024-01-01T00:00:00.999999Z: the sub-millisecond part is dropped.
      {nanoseconds{1704067200999999000}, 1704067200999},
      {nanoseconds{1'500'000}, 1},
      // Half a millisecond before 1970 lies in the millisecond -1.
      {nanoseconds{-500'000}, -1},
      {nanoseconds{-86'400'000'000'000}, -86'400'000},
  };
  for (const Case& c : cases) {
    const system_clock::time_point instant{std::chrono::duration_cast<system_clock::duration>(c.since_epoch)};
    EXPECT_EQ(unix_ms(instant), c.expected_ms) << c.since_epoch.count();
  }
}

TEST(Clock, NowFollowsTheSystemClock) {
  const std::int64_t before = unix_ms(system_clock::now());
  const std::int64_t now = now_ms();
  const std::int64_t after = unix_ms(system_clock::now());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace clock_test
}  // namespace qv::app::platform
