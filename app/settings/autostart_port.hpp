// settings/autostart_port.hpp - the desktop's login item, the only record of the autostart setting.
//
// Lives on: any thread; implementations keep no state between calls beyond their paths.
// Errors: PlatformError::Io with the facility's message.
#pragma once

#include <expected>

#include "platform/errors/platform_error.hpp"

namespace qv::app::settings {

class AutostartPort {
 public:
  virtual ~AutostartPort() = default;
  // Whether the login item is registered now.
  [[nodiscard]] virtual std::expected<bool, platform::PlatformError> is_enabled() = 0;
  // True registers the login item, false removes it.
  [[nodiscard]] virtual std::expected<void, platform::PlatformError> set_enabled(bool enabled) = 0;
};

}  // namespace qv::app::settings
