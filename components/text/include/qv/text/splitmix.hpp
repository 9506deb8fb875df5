// qv/text/splitmix.hpp - the SplitMix64 generator step, shared by every jittered wait and sample.
//
// One step adds the golden-ratio increment to the state and mixes the sum with the published
// SplitMix64 finaliser, so one seed always gives one sequence. `unit_interval` turns a step's
// output into a number in [0, 1) from its top 53 bits.
//
// Lives on: any thread (pure functions; the state belongs to its caller).
#pragma once

#include <cstdint>

namespace qv::text {

[[nodiscard]] constexpr std::uint64_t splitmix64_next(std::uint64_t& state) noexcept {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

[[nodiscard]] constexpr double unit_interval(std::uint64_t bits) noexcept {
  return static_cast<double>(bits >> 11U) / 9007199254740992.0;  // 2^53
}

}  // namespace qv::text
