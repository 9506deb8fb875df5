// qv/log/error.hpp - errors of the log component.
//
// Only setting up the log file can fail; writing a line never reports to its caller. The detail
// carries the operating system's or the writer's own text ("a global default trace dispatcher has
// already been set").
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::log {

// Values are only ever appended.
enum class Code : std::uint8_t {
  CreateFolder,
  OpenFile,
  AlreadyInstalled,
  ThreadSpawn,
};

// Stable upper-case code: "LOG_CREATE_FOLDER", "LOG_OPEN_FILE", "LOG_ALREADY_INSTALLED",
// "LOG_THREAD_SPAWN".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::log
