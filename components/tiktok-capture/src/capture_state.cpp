// qv/tiktok_capture/capture_state.cpp - names of capture states and end reasons.
#include "qv/tiktok_capture/capture_state.hpp"

namespace qv::tiktok_capture {

// Turns capture states and end reasons into fixed lower-case names through one switch per enum.
// The views point at string literals, so they stay valid for the whole run and cost no allocation.
std::string_view as_str(CaptureState state) noexcept {
  switch (state) {
    case CaptureState::Idle:
      return "idle";
    case CaptureState::LocatingChrome:
      return "locating_chrome";
    case CaptureState::Launching:
      return "launching";
    case CaptureState::CheckingSession:
      return "checking_session";
    case CaptureState::NeedsLogin:
      return "needs_login";
    case CaptureState::VerifyingOwnership:
      return "verifying_ownership";
    case CaptureState::WaitingForLive:
      return "waiting_for_live";
    case CaptureState::Connecting:
      return "connecting";
    case CaptureState::Streaming:
      return "streaming";
    case CaptureState::Paused:
      return "paused";
    case CaptureState::Reconnecting:
      return "reconnecting";
    case CaptureState::Ended:
      return "ended";
  }
  // Reached only by a value that is no enumerator, such as one cast from an integer. With no
  // default label in the switch, compilers that check enum switches can point out an enumerator
  // that was added without a name.
  return "unknown";
}

// publish_live_ended writes this name as the "reason" of its log record, so changing a text here
// changes what readers of that log find.
std::string_view as_str(EndReason reason) noexcept {
  switch (reason) {
    case EndReason::UserStop:
      return "user_stop";
    case EndReason::LiveEnded:
      return "live_ended";
    case EndReason::BrowserClosed:
      return "browser_closed";
    case EndReason::ChromeCrashed:
      return "chrome_crashed";
    case EndReason::LoginTimeout:
      return "login_timeout";
    case EndReason::OwnershipMismatch:
      return "ownership_mismatch";
    case EndReason::NotLive:
      return "not_live";
    case EndReason::ChromeNotFound:
      return "chrome_not_found";
    case EndReason::LaunchFailed:
      return "launch_failed";
  }
  return "unknown";
}

}  // namespace qv::tiktok_capture
