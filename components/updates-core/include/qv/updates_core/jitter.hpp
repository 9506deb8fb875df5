// qv/updates_core/jitter.hpp - the seeded source of the update service's random delays.
//
// Each draw advances one SplitMix64 state and takes the mixed value modulo max + 1, so a delay is
// a whole number of milliseconds in [0, max], uniform apart from the modulo's bias. One seed
// always gives one sequence of delays, which lets tests name the delays a seed draws.
// `jitter_seed` mixes the wall-clock time in nanoseconds (0 before the epoch) with the process id.
//
// Lives on: one owner; `SplitMixJitter` is a plain value (the update service keeps it behind its
// own lock).
#pragma once

#include <chrono>
#include <cstdint>

namespace qv::updates_core {

class SplitMixJitter {
 public:
  explicit SplitMixJitter(std::uint64_t seed) noexcept : state_(seed) {}

  // A delay in [0, max_ms] milliseconds; a negative max counts as zero.
  [[nodiscard]] std::int64_t next_delay_ms(std::int64_t max_ms) noexcept;

 private:
  std::uint64_t state_;
};

[[nodiscard]] std::uint64_t jitter_seed(std::chrono::system_clock::time_point now, std::uint64_t process_id) noexcept;

}  // namespace qv::updates_core
