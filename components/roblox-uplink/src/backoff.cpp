// roblox_uplink/src/backoff.cpp - the retry table, its jitter and the rate-limit bounds.
#include "qv/roblox_uplink/backoff.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::roblox_uplink {

std::int64_t backoff_delay(std::uint32_t attempt, std::optional<std::uint64_t> retry_after_ms, double r) {
  constexpr std::array<double, 6> kStepsMs{1000, 2000, 4000, 8000, 16000, 30000};
  const std::uint32_t d = std::max<std::uint32_t>(attempt, 1);
  const double f = 0.8 + 0.4 * std::clamp(r, 0.0, 1.0);
  const auto step = [&](std::uint32_t index) { return f * kStepsMs[std::min<std::uint32_t>(index, 5)]; };
  double delay = 0;
  if (!retry_after_ms) {
    delay = step(d - 1);
  } else {
    // Held below the cap first, so a huge server delay cannot overflow the conversion.
    const double server = static_cast<double>(std::min<std::uint64_t>(*retry_after_ms, kMaxBackoffMs));
    delay = d >= 2 ? std::max(server, step(d - 2)) : server;
  }
  return std::min<std::int64_t>(static_cast<std::int64_t>(std::round(delay)), kMaxBackoffMs);
}

std::int64_t rate_limited_wait_ms(std::uint64_t retry_after_ms) {
  return static_cast<std::int64_t>(std::clamp<std::uint64_t>(retry_after_ms, kRateLimitMinMs, kRateLimitMaxMs));
}

}  // namespace qv::roblox_uplink
