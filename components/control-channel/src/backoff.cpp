// control_channel/src/backoff.cpp - the backoff table and its SplitMix64 jitter.
#include "qv/control_channel/backoff.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "qv/text/splitmix.hpp"

namespace qv::control_channel {

std::uint64_t Backoff::next_delay_ms() {
  constexpr std::array<std::uint64_t, 6> kSeconds{1, 2, 4, 8, 16, 30};
  const std::uint64_t b = kSeconds[std::min<std::uint64_t>(attempt_, kSeconds.size() - 1)];
  if (attempt_ != std::numeric_limits<std::uint64_t>::max()) ++attempt_;
  return 800 * b + text::splitmix64_next(state_) % (400 * b + 1);
}

}  // namespace qv::control_channel
