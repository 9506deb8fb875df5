// qv/tiktok_capture/capture_state.hpp - the state of a capture session and why a live ended.
//
// Both enumerations cross into snapshots, logs and the UI by name; values are only ever appended.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"

namespace qv::tiktok_capture {

enum class CaptureState : std::uint8_t {
  Idle,
  LocatingChrome,
  Launching,
  CheckingSession,
  NeedsLogin,
  VerifyingOwnership,
  WaitingForLive,
  Connecting,
  Streaming,
  Paused,
  Reconnecting,
  Ended,
};

// "idle", "locating_chrome", ..., "ended".
[[nodiscard]] std::string_view as_str(CaptureState state) noexcept;

// Connecting, streaming or paused: the states in which webcast frames are decoded.
[[nodiscard]] constexpr bool decodes_frames(CaptureState state) noexcept {
  return state == CaptureState::Connecting || state == CaptureState::Streaming || state == CaptureState::Paused;
}

constexpr auto json_shape(std::type_identity<CaptureState>) {
  return json::enumeration<CaptureState>({{"idle", CaptureState::Idle},
                                          {"locating_chrome", CaptureState::LocatingChrome},
                                          {"launching", CaptureState::Launching},
                                          {"checking_session", CaptureState::CheckingSession},
                                          {"needs_login", CaptureState::NeedsLogin},
                                          {"verifying_ownership", CaptureState::VerifyingOwnership},
                                          {"waiting_for_live", CaptureState::WaitingForLive},
                                          {"connecting", CaptureState::Connecting},
                                          {"streaming", CaptureState::Streaming},
                                          {"paused", CaptureState::Paused},
                                          {"reconnecting", CaptureState::Reconnecting},
                                          {"ended", CaptureState::Ended}});
}

// Why a live ended, codes 0 to 8.
enum class EndReason : std::uint8_t {
  UserStop,
  LiveEnded,
  BrowserClosed,
  ChromeCrashed,
  LoginTimeout,
  OwnershipMismatch,
  NotLive,
  ChromeNotFound,
  LaunchFailed,
};

// "user_stop", "live_ended", "browser_closed", "chrome_crashed", "login_timeout",
// "ownership_mismatch", "not_live", "chrome_not_found", "launch_failed".
[[nodiscard]] std::string_view as_str(EndReason reason) noexcept;

}  // namespace qv::tiktok_capture
