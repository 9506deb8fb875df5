// qv/async/retry.cpp - back-off delays and their jitter.
#include "qv/async/retry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

namespace qv::async {

namespace {
// Turns an attempt number into a back-off delay: a base that grows from 1 s to 30 s and stays
// there from the sixth attempt on, times a jitter factor held between 0.8 and 1.2.
constexpr std::array<std::int64_t, 6> kBaseDelaysMs{1000, 2000, 4000, 8000, 16000, 30000};
constexpr double kMinFactor = 0.8;
constexpr double kMaxFactor = 1.2;
}  // namespace

std::int64_t retry_delay_ms(std::uint32_t attempt, double factor) {
  // Attempts count from 1, and 0 is treated as 1. Attempt 3 picks 4000 ms, which a factor of 1.1
  // makes 4400.
  const std::size_t index = std::min<std::size_t>(attempt > 0 ? attempt - 1 : 0, kBaseDelaysMs.size() - 1);
  const double stretch = std::isnan(factor) ? 1.0 : std::clamp(factor, kMinFactor, kMaxFactor);
  return std::llround(static_cast<double>(kBaseDelaysMs[index]) * stretch);
}

RetrySchedule::RetrySchedule()
    : jitter_([engine = std::mt19937_64(std::random_device{}()),
               uniform = std::uniform_real_distribution<double>(kMinFactor, kMaxFactor)]() mutable {
        return uniform(engine);
      }) {}

RetrySchedule::RetrySchedule(Jitter jitter) : jitter_(std::move(jitter)) {}

std::int64_t RetrySchedule::delay_ms(std::uint32_t attempt) { return retry_delay_ms(attempt, jitter_()); }

}  // namespace qv::async
