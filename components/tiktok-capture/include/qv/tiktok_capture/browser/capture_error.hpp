// qv/tiktok_capture/browser/capture_error.hpp - the failure codes of capture's Chrome and DevTools work.
//
// One code per way a capture start or a Chrome/DevTools operation fails, in a fixed order whose
// snake_case names ("chrome_not_found", ..., "account_unreadable") reach replies, logs and the UI.
// "cdp" carries a message, "cdp_timeout" the DevTools method name, "launch_failed" the launch
// failure text and "chrome_not_found" the places that were checked.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tiktok_capture {

// Values are only ever appended.
enum class CaptureErrorCode : std::uint8_t {
  ChromeNotFound,
  LaunchFailed,
  Cdp,
  CdpTimeout,
  InvalidUniqueId,
  ObserverNotAllowed,
  OwnLiveNotAllowed,
  AlreadyRunning,
  AccountUnreadable,
};

// "chrome_not_found", "launch_failed", "cdp", "cdp_timeout", ...
[[nodiscard]] std::string_view code_text(CaptureErrorCode code) noexcept;
// Stable upper-case name: "CAPTURE_CHROME_NOT_FOUND", "CAPTURE_CDP", ...
[[nodiscard]] std::string_view code_name(CaptureErrorCode code) noexcept;
// Spanish text for people: "Chrome no encontrado", "error del protocolo DevTools", ...
[[nodiscard]] std::string_view display_text(CaptureErrorCode code) noexcept;

struct CaptureError {
  CaptureErrorCode kind = CaptureErrorCode::Cdp;
  // cdp: the message ("Page.enable: conexión cerrada"); cdp_timeout: the method; launch_failed:
  // the failure text ("timeout", "Chrome salió con código de salida 1"); empty otherwise.
  std::string detail;
  std::vector<std::string> checked;  // chrome_not_found: the places looked at, in order

  [[nodiscard]] static CaptureError cdp(std::string message);
  [[nodiscard]] static CaptureError cdp_timeout(std::string method);
  [[nodiscard]] static CaptureError launch_failed(std::string text);
  [[nodiscard]] static CaptureError chrome_not_found(std::vector<std::string> checked);

  // The snake_case code.
  [[nodiscard]] std::string_view code() const noexcept { return code_text(kind); }
  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const CaptureError&, const CaptureError&) = default;
};

}  // namespace qv::tiktok_capture
