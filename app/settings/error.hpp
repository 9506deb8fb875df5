// settings/error.hpp - the error of changing the local API's port.
//
// A port outside 1024..65535, a port another program holds, or a platform failure underneath
// (the store, the listener). Each code has a stable upper-case name and a Spanish display text.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/platform_error.hpp"

namespace qv::app::settings {

enum class Code : std::uint8_t {
  Platform,        // a storage or platform failure; `platform` holds it
  PortOutOfRange,  // the port lies outside 1024..65535
  PortInUse,       // the port cannot be listened on
};

// "SETTINGS_PLATFORM", "SETTINGS_PORT_OUT_OF_RANGE", "SETTINGS_PORT_IN_USE".
[[nodiscard]] std::string_view code_name(Code code) noexcept;
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct SettingsError {
  Code code;
  std::optional<platform::PlatformError> platform;  // set for Code::Platform only

  [[nodiscard]] static SettingsError from_platform(platform::PlatformError error) {
    return {Code::Platform, std::move(error)};
  }
  [[nodiscard]] static SettingsError out_of_range() { return {Code::PortOutOfRange, std::nullopt}; }
  [[nodiscard]] static SettingsError in_use() { return {Code::PortInUse, std::nullopt}; }

  friend bool operator==(const SettingsError&, const SettingsError&) = default;
};

}  // namespace qv::app::settings
