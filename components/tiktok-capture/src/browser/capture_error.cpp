// qv/tiktok_capture/browser/capture_error.cpp - names and Spanish texts of the capture error codes.
#include "qv/tiktok_capture/browser/capture_error.hpp"

#include <utility>

namespace qv::tiktok_capture {

// Gives every capture error code three fixed texts and builds the error values that carry a code.
// The three switches are parallel tables over the same enum: a short lower-case name, the same
// name in upper case behind CAPTURE_, and a Spanish sentence for display. The factories pair one
// code with either a detail text or a list of checked places, and message() joins the display
// sentence with the detail. A new code needs a case in all three switches, or it falls through to
// the unknown text.
std::string_view code_text(CaptureErrorCode code) noexcept {
  switch (code) {
    case CaptureErrorCode::ChromeNotFound:
      return "chrome_not_found";
    case CaptureErrorCode::LaunchFailed:
      return "launch_failed";
    case CaptureErrorCode::Cdp:
      return "cdp";
    case CaptureErrorCode::CdpTimeout:
      return "cdp_timeout";
    case CaptureErrorCode::InvalidUniqueId:
      return "invalid_unique_id";
    case CaptureErrorCode::ObserverNotAllowed:
      return "observer_not_allowed";
    case CaptureErrorCode::OwnLiveNotAllowed:
      return "own_live_not_allowed";
    case CaptureErrorCode::AlreadyRunning:
      return "already_running";
    case CaptureErrorCode::AccountUnreadable:
      return "account_unreadable";
  }
  // Reached only by a value outside the listed cases. The switch has no default label, so a
  // compiler can still warn about an enumerator without a case.
  return "unknown";
}

std::string_view code_name(CaptureErrorCode code) noexcept {
  switch (code) {
    case CaptureErrorCode::ChromeNotFound:
      return "CAPTURE_CHROME_NOT_FOUND";
    case CaptureErrorCode::LaunchFailed:
      return "CAPTURE_LAUNCH_FAILED";
    case CaptureErrorCode::Cdp:
      return "CAPTURE_CDP";
    case CaptureErrorCode::CdpTimeout:
      return "CAPTURE_CDP_TIMEOUT";
    case CaptureErrorCode::InvalidUniqueId:
      return "CAPTURE_INVALID_UNIQUE_ID";
    case CaptureErrorCode::ObserverNotAllowed:
      return "CAPTURE_OBSERVER_NOT_ALLOWED";
    case CaptureErrorCode::OwnLiveNotAllowed:
      return "CAPTURE_OWN_LIVE_NOT_ALLOWED";
    case CaptureErrorCode::AlreadyRunning:
      return "CAPTURE_ALREADY_RUNNING";
    case CaptureErrorCode::AccountUnreadable:
      return "CAPTURE_ACCOUNT_UNREADABLE";
  }
  return "CAPTURE_UNKNOWN";
}

// The view points at a string literal, so it stays valid for the whole run and can be kept without
// a copy.
std::string_view display_text(CaptureErrorCode code) noexcept {
  switch (code) {
    case CaptureErrorCode::ChromeNotFound:
      return "Chrome no encontrado";
    case CaptureErrorCode::LaunchFailed:
      return "Chrome no pudo iniciarse";
    case CaptureErrorCode::Cdp:
      return "error del protocolo DevTools";
    case CaptureErrorCode::CdpTimeout:
      return "Chrome no respondió a tiempo";
    case CaptureErrorCode::InvalidUniqueId:
      return "usuario de TikTok no válido";
    case CaptureErrorCode::ObserverNotAllowed:
      return "el modo observador no está permitido";
    case CaptureErrorCode::OwnLiveNotAllowed:
      return "la captura del directo propio no está permitida";
    case CaptureErrorCode::AlreadyRunning:
      return "ya hay una captura en marcha";
    case CaptureErrorCode::AccountUnreadable:
      return "no se pudo leer la cuenta de TikTok";
  }
  return "error de captura desconocido";
}

CaptureError CaptureError::cdp(std::string message) { return {CaptureErrorCode::Cdp, std::move(message), {}}; }

// The method name becomes the detail: for "Page.enable" the message reads "Chrome no respondió a
// tiempo: Page.enable".
CaptureError CaptureError::cdp_timeout(std::string method) {
  return {CaptureErrorCode::CdpTimeout, std::move(method), {}};
}

CaptureError CaptureError::launch_failed(std::string text) {
  return {CaptureErrorCode::LaunchFailed, std::move(text), {}};
}

// The detail stays empty, so message() gives only the display sentence; the checked places must be
// read from the error itself.
CaptureError CaptureError::chrome_not_found(std::vector<std::string> checked) {
  return {CaptureErrorCode::ChromeNotFound, {}, std::move(checked)};
}

std::string CaptureError::message() const {
  std::string text(display_text(kind));
  // Without a detail the sentence ends here, with no trailing colon.
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::tiktok_capture
