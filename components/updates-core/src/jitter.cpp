// qv/updates_core/jitter.cpp - delays drawn from SplitMix64, and the seed.
#include "qv/updates_core/jitter.hpp"

#include "qv/text/splitmix.hpp"

namespace qv::updates_core {

// Draws delays from 0 to max_ms inclusive by reducing the next SplitMix64 output, and mixes clock
// and process id into a seed. A max_ms of 1000 gives modulus 1001; zero or less gives a delay of
// 0.
std::int64_t SplitMixJitter::next_delay_ms(std::int64_t max_ms) noexcept {
  const std::uint64_t modulus = max_ms > 0 ? static_cast<std::uint64_t>(max_ms) + 1 : 1;
  return static_cast<std::int64_t>(text::splitmix64_next(state_) % modulus);
}

std::uint64_t jitter_seed(std::chrono::system_clock::time_point now, std::uint64_t process_id) noexcept {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const std::uint64_t nanos = since_epoch > 0 ? static_cast<std::uint64_t>(since_epoch) : 0;
  return nanos ^ process_id;
}

}  // namespace qv::updates_core
