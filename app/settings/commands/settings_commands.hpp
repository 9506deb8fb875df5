// settings/commands/settings_commands.hpp - the UI commands of the settings area.
//
// `settings_get` answers the port in force and whether the login item is registered (false when
// the desktop cannot say). The two setters answer null and emit "settings:changed" on success.
// The port errors carry their own translation keys; every platform failure answers
// "COMMON_INTERNAL" after logging "ipc.internal_error".
//
// Lives on: any thread (stateless).
// Errors: CommandError "LOCAL_PORT_RANGE", "LOCAL_PORT_IN_USE", "COMMON_INTERNAL".
#pragma once

#include <cstdint>
#include <expected>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "settings/error.hpp"
#include "settings/settings_service.hpp"

namespace qv::app::settings {

struct SettingsView {
  std::uint16_t local_api_port = kDefaultLocalApiPort;
  bool autostart = false;
};

constexpr auto json_shape(std::type_identity<SettingsView>) {
  return json::record<SettingsView>("SettingsView", json::field("local_api_port", &SettingsView::local_api_port),
                                    json::field("autostart", &SettingsView::autostart));
}

struct SetAutostartArgs {
  bool enabled = false;
};

constexpr auto json_shape(std::type_identity<SetAutostartArgs>) {
  return json::record<SetAutostartArgs>("SetAutostartArgs", json::field("enabled", &SetAutostartArgs::enabled));
}

struct SetLocalApiPortArgs {
  std::int64_t port = 0;
};

constexpr auto json_shape(std::type_identity<SetLocalApiPortArgs>) {
  return json::record<SetLocalApiPortArgs>("SetLocalApiPortArgs", json::field("port", &SetLocalApiPortArgs::port));
}

// The command answer for a settings error.
[[nodiscard]] platform::CommandError command_error_from_settings(SettingsError error);

[[nodiscard]] boost::asio::awaitable<std::expected<SettingsView, platform::CommandError>> settings_get(
    const SettingsService& service);

[[nodiscard]] std::expected<json::Value, platform::CommandError> settings_set_autostart(SetAutostartArgs args,
                                                                                       const SettingsService& service);

[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> settings_set_local_api_port(
    SetLocalApiPortArgs args, const SettingsService& service);

}  // namespace qv::app::settings
