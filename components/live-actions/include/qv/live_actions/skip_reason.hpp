// qv/live_actions/skip_reason.hpp - why a firing, a run or an action did not happen.
//
// The enumeration order is also the order of the `skipped` counters. In the activity journal a
// run ended by a profile change reads "disarmed"; everywhere else each reason is its own text.
//
// Lives on: any thread (constants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::live_actions {

// Values are only ever appended.
enum class SkipReason : std::uint8_t {
  NotArmed,
  InputDisabled,
  RateLimit,
  QueueFull,
  Stale,
  Target,
  Permission,
  Elevated,
  Flushed,
  Stopped,
  Disarmed,
  ProfileChanged,
  Cooldown,
  UserCooldown,
  GlobalCooldown,
  Cancelled,
  CancelledByUser,
};

inline constexpr std::size_t kSkipReasonCount = 17;

// "not_armed", "input_disabled", "rate_limit", "queue_full", "stale", "target", "permission",
// "elevated", "flushed", "stopped", "disarmed", "profile_changed", "cooldown", "user_cooldown",
// "global_cooldown", "cancelled", "cancelled_by_user".
[[nodiscard]] std::string_view as_str(SkipReason reason) noexcept;

// The text the activity journal shows: as_str, except "disarmed" for ProfileChanged.
[[nodiscard]] std::string_view journal_text(SkipReason reason) noexcept;

// True for the reasons that end a run as cancelled rather than skipped: flushed, stopped,
// disarmed, profile_changed, cancelled, cancelled_by_user.
[[nodiscard]] bool ends_as_cancelled(SkipReason reason) noexcept;

}  // namespace qv::live_actions
