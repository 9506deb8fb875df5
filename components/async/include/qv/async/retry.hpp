// qv/async/retry.hpp - the shared back-off of every retry loop.
//
// Retry n waits 1, 2, 4, 8, 16 s for n = 1..5 and 30 s from n = 6 on (n = 0 counts as 1), each
// stretched by a jitter factor in [0.8, 1.2]. `retry_delay_ms` is the pure rule; `RetrySchedule`
// adds the jitter source, random by default and injectable for tests.
//
// Lives on: the task that retries (a RetrySchedule is not shared between threads).
#pragma once

#include <cstdint>
#include <functional>

namespace qv::async {

// The delay before retry `attempt`, in whole milliseconds (rounded to nearest). `factor` is
// clamped to [0.8, 1.2]; a NaN factor counts as 1.0.
[[nodiscard]] std::int64_t retry_delay_ms(std::uint32_t attempt, double factor);

class RetrySchedule {
 public:
  // Returns a jitter factor; values outside [0.8, 1.2] are clamped.
  using Jitter = std::function<double()>;

  RetrySchedule();  // factors uniform in [0.8, 1.2] from a randomly seeded engine
  explicit RetrySchedule(Jitter jitter);

  [[nodiscard]] std::int64_t delay_ms(std::uint32_t attempt);

 private:
  Jitter jitter_;
};

}  // namespace qv::async
