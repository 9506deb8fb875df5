// control/models/live_records.cpp - the stored texts of platforms and end reasons.
#include "control/models/live_records.hpp"

#include <array>

namespace qv::app::control {

// Converts platforms and end reasons between their enum values and the texts kept in storage. The
// two platform functions mirror each other for known values, while unknown input falls back to a
// default instead of failing.
std::string_view platform_text(GamePlatform platform) {
  switch (platform) {
    case GamePlatform::Web:
      return "web";
    case GamePlatform::Gta:
      return "gta";
    case GamePlatform::Roblox:
      // Leaves the switch for the shared return, which also covers a value outside the
      // enumerators.
      break;
  }
  return "roblox";
}

GamePlatform platform_from_text(std::string_view text) {
  if (text == "gta") return GamePlatform::Gta;
  if (text == "roblox") return GamePlatform::Roblox;
  return GamePlatform::Web;
}

std::optional<EndReason> end_reason_from_text(std::string_view text) {
  // A reason missing from this list reads back as none, even if `as_str` has a text for it, so a
  // new enumerator must be added here too.
  constexpr std::array kReasons{EndReason::UserStop,          EndReason::LiveEnded,   EndReason::BrowserClosed,
                                EndReason::ChromeCrashed,     EndReason::LoginTimeout, EndReason::OwnershipMismatch,
                                EndReason::NotLive,           EndReason::ChromeNotFound, EndReason::LaunchFailed};
  for (const EndReason reason : kReasons) {
    if (tiktok_capture::as_str(reason) == text) return reason;
  }
  return std::nullopt;
}

}  // namespace qv::app::control
