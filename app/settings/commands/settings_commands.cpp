// settings/commands/settings_commands.cpp - the settings commands over the settings service.
#include "settings/commands/settings_commands.hpp"

#include <utility>

#include "platform/errors/conversions.hpp"

namespace qv::app::settings {

platform::CommandError command_error_from_settings(SettingsError error) {
  switch (error.code) {
    case Code::PortOutOfRange:
      return platform::CommandError::with_key("LOCAL_PORT_RANGE", "agent:local_api.port.range");
    case Code::PortInUse:
      return platform::CommandError::with_key("LOCAL_PORT_IN_USE", "agent:local_api.port.in_use");
    case Code::Platform:
      break;
  }
  return platform::command_error_from_platform(
      error.platform.value_or(platform::PlatformError::invalid(std::string(display_text(error.code)))));
}

boost::asio::awaitable<std::expected<SettingsView, platform::CommandError>> settings_get(
    const SettingsService& service) {
  auto port = co_await service.local_api_port();
  if (!port) {
    co_return std::unexpected(platform::command_error_from_platform(std::move(port.error())));
  }
  const auto autostart = service.autostart_enabled();
  co_return SettingsView{.local_api_port = *port, .autostart = autostart.value_or(false)};
}

std::expected<json::Value, platform::CommandError> settings_set_autostart(SetAutostartArgs args,
                                                                         const SettingsService& service) {
  auto changed = service.set_autostart(args.enabled);
  if (!changed) {
    return std::unexpected(platform::command_error_from_platform(std::move(changed.error())));
  }
  return json::Value(nullptr);
}

boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> settings_set_local_api_port(
    SetLocalApiPortArgs args, const SettingsService& service) {
  if (!is_local_port(args.port)) {
    co_return std::unexpected(command_error_from_settings(SettingsError::out_of_range()));
  }
  auto changed = co_await service.set_local_api_port(static_cast<std::uint16_t>(args.port));
  if (!changed) {
    co_return std::unexpected(command_error_from_settings(std::move(changed.error())));
  }
  co_return json::Value(nullptr);
}

}  // namespace qv::app::settings
