// qv/roblox_uplink/backoff.hpp - how long a worker waits before it sends again.
//
// Retries wait about 1, 2, 4, 8, 16 and then 30 s, each stretched by a factor from 0.8 to 1.2
// (from r in [0, 1]) and never above 30 s. With a server delay (the "slow down" class of a 429)
// the first attempt waits exactly that delay and later ones the greater of it and the table one
// step back, still at most 30 s. A "RATE_LIMITED" answer waits the delay the cloud asked for,
// held between 1 s and 10 minutes; without a delay it is answered as "slow down".
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>

namespace qv::roblox_uplink {

inline constexpr std::int64_t kMaxBackoffMs = 30'000;
inline constexpr std::int64_t kSlowDownDefaultMs = 2'000;
inline constexpr std::int64_t kRateLimitMinMs = 1'000;
inline constexpr std::int64_t kRateLimitMaxMs = 600'000;

[[nodiscard]] std::int64_t backoff_delay(std::uint32_t attempt, std::optional<std::uint64_t> retry_after_ms, double r);
// The cloud's "RATE_LIMITED" delay held to 1 s .. 10 minutes.
[[nodiscard]] std::int64_t rate_limited_wait_ms(std::uint64_t retry_after_ms);

}  // namespace qv::roblox_uplink
