// qv/shell/error.hpp - errors of the desktop shell.
//
// Every shell operation that can fail answers one of these values. The detail carries the
// desktop's own text (a GLib or D-Bus message, an errno text) or the name that was refused.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::shell {

// Values are only ever appended.
enum class Code : std::uint8_t {
  NoWindow,
  InvalidEventName,
  InvalidJson,
  UnknownCommand,
  CommandDropped,
  InvalidMessage,
  Stopped,
  DisplayUnavailable,
  TrayUnavailable,
  NoTray,
  OpenFailed,
  SetupFailed,
  WrongThread,
  AlreadyRunning,
  Io,
  BridgeFailed,
};

// Stable upper-case code: "SHELL_NO_WINDOW", "SHELL_INVALID_EVENT_NAME", "SHELL_INVALID_JSON",
// "SHELL_UNKNOWN_COMMAND", "SHELL_COMMAND_DROPPED", "SHELL_INVALID_MESSAGE", "SHELL_STOPPED",
// "SHELL_DISPLAY_UNAVAILABLE", "SHELL_TRAY_UNAVAILABLE", "SHELL_NO_TRAY", "SHELL_OPEN_FAILED",
// "SHELL_SETUP_FAILED", "SHELL_WRONG_THREAD", "SHELL_ALREADY_RUNNING", "SHELL_IO",
// "SHELL_BRIDGE_FAILED".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::shell
