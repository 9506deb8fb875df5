// auth/instant.hpp - a moment read from both clocks, and the time between two such moments.
//
// Token ages are measured on both clocks at once and the larger difference counts: the monotonic
// clock keeps a wall clock that is set back from stretching a token's life, and the wall clock
// brings in the time the computer slept, which the monotonic clock leaves out. When either clock
// reads earlier than at the start the age is negative, and a negative age always counts as
// expired.
//
// Lives on: any thread (plain values, pure functions).
#pragma once

#include <algorithm>
#include <cstdint>

#include "qv/async/clock.hpp"

namespace qv::app::auth {

struct Instant {
  std::int64_t wall_ms = 0;  // Unix ms
  std::int64_t mono_ms = 0;  // the runtime's monotonic clock

  [[nodiscard]] static Instant now(const async::Clock& clock) { return {clock.now_ms(), clock.mono_ms()}; }

  friend bool operator==(const Instant&, const Instant&) = default;
};

// Milliseconds from `from` to `to`; negative when either clock went back.
[[nodiscard]] constexpr std::int64_t elapsed_ms(const Instant& from, const Instant& to) noexcept {
  const std::int64_t wall = to.wall_ms - from.wall_ms;
  const std::int64_t mono = to.mono_ms - from.mono_ms;
  if (wall < 0 || mono < 0) return std::min(wall, mono);
  return std::max(wall, mono);
}

// True when `to` is at most `limit_ms` after `from` and not before it.
[[nodiscard]] constexpr bool within_ms(const Instant& from, const Instant& to, std::int64_t limit_ms) noexcept {
  const std::int64_t age = elapsed_ms(from, to);
  return age >= 0 && age <= limit_ms;
}

}  // namespace qv::app::auth
