// Tests of the guarded value: an exception under the lock breaks it for good.
#include "qv/voice_runtime/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv::voice_runtime {
namespace guarded_test {
namespace {

TEST(GuardedTest, AnExceptionUnderTheLockBreaksEveryLaterUse) {
  Guarded<int> value(1);
  EXPECT_EQ(value.with([](int& v) { return ++v; }).value(), 2);
  EXPECT_THROW((void)value.with([](int& v) {
    v = 99;
    throw std::runtime_error("half-changed");
  }),
               std::runtime_error);
  EXPECT_TRUE(value.broken());
  EXPECT_FALSE(value.copy().has_value());
  EXPECT_FALSE(value.replace(3));
  bool ran = false;
  EXPECT_FALSE(value.with([&](int&) { ran = true; }).has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace guarded_test
}  // namespace qv::voice_runtime
