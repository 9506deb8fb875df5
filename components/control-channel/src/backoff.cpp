// control_channel/src/backoff.cpp - the backoff table and its SplitMix64 jitter.
#include "qv/control_channel/backoff.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace qv::control_channel {

std::uint64_t Backoff::next_delay_ms() {
  constexpr std::array<std::uint64_t, 6> kSeconds{1, 2, 4, 8, 16, 30};
  const std::uint64_t b = kSeconds[std::min<std::uint64_t>(attempt_, kSeconds.size() - 1)];
  if (attempt_ != std::numeric_limits<std::uint64_t>::max()) ++attempt_;
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  return 800 * b + z % (400 * b + 1);
}

}  // namespace qv::control_channel
