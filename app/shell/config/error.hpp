// shell/config/error.hpp - errors of the embedded application configuration and of its checks.
//
// A configuration value that fails its check stops start-up (the program ends with status 101);
// a page's call to a shell operation its window is not granted is refused with Code::NotAllowed.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::app::shell_config {

// Values are only ever appended.
enum class Code : std::uint8_t {
  InvalidVersion,
  InvalidUrl,
  InvalidHost,
  InvalidPublicKey,
  InvalidPluginSettings,
  InvalidWindow,
  InvalidPolicy,
  MissingStartPage,
  NotAllowed,
};

// Stable upper-case code: "APP_CONFIG_INVALID_VERSION", "APP_CONFIG_INVALID_URL",
// "APP_CONFIG_INVALID_HOST", "APP_CONFIG_INVALID_PUBLIC_KEY", "APP_CONFIG_INVALID_PLUGIN_SETTINGS",
// "APP_CONFIG_INVALID_WINDOW", "APP_CONFIG_INVALID_POLICY", "APP_CONFIG_MISSING_START_PAGE" and,
// for the refusal a page sees in the shell's rejection form, "SHELL_NOT_ALLOWED".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people.
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::app::shell_config
