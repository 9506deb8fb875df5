// qv/live_actions/skip_reason.cpp - texts of the skip reasons.
#include "qv/live_actions/skip_reason.hpp"

#include <array>

namespace qv::live_actions {
namespace {

constexpr std::array<std::string_view, kSkipReasonCount> kTexts = {
    "not_armed", "input_disabled", "rate_limit",      "queue_full",    "stale",           "target",
    "permission", "elevated",      "flushed",         "stopped",       "disarmed",        "profile_changed",
    "cooldown",  "user_cooldown",  "global_cooldown", "cancelled",     "cancelled_by_user"};

}  // namespace

std::string_view as_str(SkipReason reason) noexcept {
  const auto index = static_cast<std::size_t>(reason);
  return index < kTexts.size() ? kTexts[index] : "unknown";
}

std::string_view journal_text(SkipReason reason) noexcept {
  return reason == SkipReason::ProfileChanged ? as_str(SkipReason::Disarmed) : as_str(reason);
}

bool ends_as_cancelled(SkipReason reason) noexcept {
  switch (reason) {
    case SkipReason::Flushed:
    case SkipReason::Stopped:
    case SkipReason::Disarmed:
    case SkipReason::ProfileChanged:
    case SkipReason::Cancelled:
    case SkipReason::CancelledByUser: return true;
    default: return false;
  }
}

}  // namespace qv::live_actions
