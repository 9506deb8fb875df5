// tests/splitmix_test.cpp - the SplitMix64 step against its published constants.
#include "qv/text/splitmix.hpp"

#include <gtest/gtest.h>

namespace qv::text {
namespace splitmix_test {
namespace {

TEST(SplitMix64, FollowsItsPublishedConstants) {
  // The first outputs from state 0, as published with the generator.
  std::uint64_t state = 0;
  EXPECT_EQ(splitmix64_next(state), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(splitmix64_next(state), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(splitmix64_next(state), 0x06C45D188009454FULL);
  EXPECT_EQ(state, 3 * 0x9E3779B97F4A7C15ULL);
}

TEST(SplitMix64, UnitIntervalTakesTheTopBits) {
  EXPECT_EQ(unit_interval(0), 0.0);
  EXPECT_EQ(unit_interval(0x7FFULL), 0.0);  // the low 11 bits do not count
  EXPECT_EQ(unit_interval(1ULL << 63U), 0.5);
  EXPECT_LT(unit_interval(~0ULL), 1.0);
  EXPECT_EQ(unit_interval(~0ULL), 1.0 - 1.0 / 9007199254740992.0);
}

}  // namespace
}  // namespace splitmix_test
}  // namespace qv::text
