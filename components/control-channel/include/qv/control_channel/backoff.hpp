// qv/control_channel/backoff.hpp - jittered exponential delays between connection attempts.
//
// The n-th delay (counting from 0 since the last reset) is b = 1, 2, 4, 8, 16, then 30 seconds,
// jittered to between 0.8 b and 1.2 b by a SplitMix64 generator, so one seed always gives one
// sequence.
//
// Lives on: the client task (not thread-safe).
#pragma once

#include <cstdint>

namespace qv::control_channel {

class Backoff {
 public:
  explicit Backoff(std::uint64_t seed) : state_(seed) {}

  // The next jittered delay in milliseconds of the 1 s unit; counts one attempt.
  [[nodiscard]] std::uint64_t next_delay_ms();
  void reset() { attempt_ = 0; }

 private:
  std::uint64_t attempt_ = 0;
  std::uint64_t state_;
};

}  // namespace qv::control_channel
