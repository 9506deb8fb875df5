// tests/retry_schedule_test.cpp - the upload retry schedule: the base delays by attempt, the jitter's stretch and
// clamp, and the mapping of random bytes to [-1, 1].
#include "qv/ingest_core/retry_schedule.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>

namespace qv::ingest_core {
namespace retry_schedule_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks the delay for a table of attempts and jitters, then the record built from it, then the
// conversion from bytes to jitter. The fixed cases pin exact numbers, while the random source can
// be checked for its range alone. Together they cover the path from random bytes to the stored
// delay.
TEST(UploadRetryDelay, Table) {
  struct Case {
    std::uint32_t attempt;
    double jitter;
    milliseconds delay;
  };
  // A jitter of 1 moves the delay by a fifth, so 30 s becomes 36 s, and 0.5 on 60 s gives 60 * 1.1
  // = 66 s. Jitters of 5 and -7 act as 1 and -1. UINT32_MAX shows that a huge attempt still lands
  // on the last entry.
  const Case cases[] = {
      {0, 0, seconds(30)},
      {1, 0, seconds(30)},
      {2, 0, seconds(60)},
      {3, 0, seconds(120)},
      {4, 0, seconds(240)},
      {5, 0, seconds(480)},
      {6, 0, seconds(600)},
      {100, 0, seconds(600)},
      {UINT32_MAX, 0, seconds(600)},
      {1, 1, seconds(36)},
      {1, -1, seconds(24)},
      {1, 5, seconds(36)},
      {1, -7, seconds(24)},
      {2, 0.5, seconds(66)},
      {6, 1, seconds(720)},
      {6, -1, seconds(480)},
      {1, std::numeric_limits<double>::quiet_NaN(), seconds(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attempt " << c.attempt << " jitter " << c.jitter);
    const auto delay = upload_retry_delay(c.attempt, c.jitter);
    // One nanosecond of slack, because the delay is computed in floating-point seconds and then
    // truncated.
    EXPECT_NEAR(static_cast<double>(delay.count()), static_cast<double>(std::chrono::nanoseconds(c.delay).count()),
                1.0);
  }
}

TEST(UploadRetryDelay, NetworkRetryCarriesTheCodeAndTheDelay) {
  const UploadRetry retry = network_retry(3, -0.5);
  EXPECT_EQ(retry.code, "NETWORK");
  EXPECT_EQ(retry.delay, upload_retry_delay(3, -0.5));
  // Attempt 3 has a base of 120 s, and a jitter of -0.5 takes off a tenth: 120 * 0.9 = 108 s.
  EXPECT_NEAR(std::chrono::duration<double>(retry.delay).count(), 108.0, 1e-6);
}

TEST(Jitter, BytesMapOntoMinusOneToOne) {
  const std::array<std::uint8_t, 6> zero{};
  const std::array<std::uint8_t, 6> full{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::array<std::uint8_t, 6> half{0x80, 0, 0, 0, 0, 0};
  EXPECT_EQ(jitter_from_bytes(zero), -1.0);
  EXPECT_EQ(jitter_from_bytes(full), 1.0);
  // 0x80 followed by zeros is 2^47, a hair over half of 2^48 - 1, so the result is about 3.6e-15
  // and not exactly 0.
  EXPECT_NEAR(jitter_from_bytes(half), 0.0, 1e-12);
  for (int i = 0; i < 1000; ++i) {
    const double j = jitter_unit();
    ASSERT_GE(j, -1.0);
    ASSERT_LE(j, 1.0);
  }
}

}  // namespace
}  // namespace retry_schedule_test
}  // namespace qv::ingest_core
