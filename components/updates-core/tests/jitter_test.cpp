// Tests of the jitter's delays and its seed.
#include "qv/updates_core/jitter.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qv::updates_core {
namespace jitter_test {
namespace {

// Pins the delays to known generator outputs and checks that they stay from 0 to the bound, both
// included. Each call advances the generator, so the expected values hold for this order of calls
// from a fresh seed.
TEST(Jitter, DelaysFollowTheGeneratorWithinTheirBounds) {
  // The SplitMix64 outputs from state 0, each taken modulo 30 min + 1 ms.
  SplitMixJitter jitter(0);
  EXPECT_EQ(jitter.next_delay_ms(1'800'000), 1'627'355);
  EXPECT_EQ(jitter.next_delay_ms(1'800'000), 1'611'359);
  EXPECT_EQ(jitter.next_delay_ms(600'000), 67'716);

  SplitMixJitter zero(42);
  // A zero or negative bound leaves no room for a delay, so the answer is 0 on every draw.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(zero.next_delay_ms(0), 0);
    EXPECT_EQ(zero.next_delay_ms(-5), 0);
  }
  SplitMixJitter small(7);
  std::set<std::int64_t> seen;
  // A bound of 1 means modulo 2, which leaves just 0 and 1.
  for (int i = 0; i < 200; ++i) seen.insert(small.next_delay_ms(1));
  EXPECT_EQ(seen, (std::set<std::int64_t>{0, 1}));  // both ends are drawn
  SplitMixJitter wide(7);
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t delay = wide.next_delay_ms(600'000);
    ASSERT_GE(delay, 0);
    ASSERT_LE(delay, 600'000);
  }
}

TEST(Jitter, TheSeedMixesTheTimeWithTheProcess) {
  using std::chrono::nanoseconds;
  // The cast is needed where the system clock ticks more coarsely than a nanosecond, as such a
  // conversion is not implicit.
  const std::chrono::system_clock::time_point at(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      nanoseconds(1'767'225'600'123'456'789)));
  EXPECT_EQ(jitter_seed(at, 4242), 1'767'225'600'123'456'789ULL ^ 4242ULL);
  const std::chrono::system_clock::time_point before_epoch(std::chrono::seconds(-10));
  // A time before 1970 counts as 0, which leaves the process number alone as the seed.
  EXPECT_EQ(jitter_seed(before_epoch, 4242), 4242ULL);
}

}  // namespace
}  // namespace jitter_test
}  // namespace qv::updates_core
