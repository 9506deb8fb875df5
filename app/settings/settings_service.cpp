// settings/settings_service.cpp - reading and changing the local API port and autostart.
#include "settings/settings_service.hpp"

#include <string>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::settings {

namespace {

// Reads and changes two settings that live in different places: the port through the repository,
// autostart through the login item port. A port change runs in a fixed order of range check, read
// of the port in force, usability check, write, and only then clearing the problem and emitting
// the event. Any failure returns early, so listeners hear only of changes that took effect.
constexpr log::Target kLog{"settings.service"};
constexpr const char* kChanged = "settings:changed";

}  // namespace

std::uint16_t local_port_from_value(const std::optional<json::Value>& stored) {
  if (!stored || !stored->is_number_integer()) {
    return kDefaultLocalApiPort;
  }
  if (stored->is_number_unsigned()) {
    // The range is tested on the full 64-bit value before narrowing, since 65536 cast to 16 bits
    // first would become 0. Unsigned values get their own branch because one above the int64
    // maximum does not fit the signed read below.
    const auto value = stored->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(kMaxLocalPort) && value >= static_cast<std::uint64_t>(kMinLocalPort)
               ? static_cast<std::uint16_t>(value)
               : kDefaultLocalApiPort;
  }
  const auto value = stored->get<std::int64_t>();
  return is_local_port(value) ? static_cast<std::uint16_t>(value) : kDefaultLocalApiPort;
}

SettingsService::SettingsService(SettingsServices services) : services_(std::move(services)) {}

boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> SettingsService::local_api_port() const {
  auto stored = co_await services_.repository.get(kLocalApiPortKey);
  if (!stored) {
    co_return std::unexpected(std::move(stored.error()));
  }
  co_return local_port_from_value(*stored);
}

boost::asio::awaitable<std::expected<void, SettingsError>> SettingsService::check_port(std::uint16_t port,
                                                                                      std::uint16_t in_force) const {
  // The running server may itself hold the port in force, and a bind test would then collide with
  // it. That port is therefore checked by a restart, while a different port is only tested.
  if (port != in_force) {
    if (bind_test(port)) {
      co_return std::expected<void, SettingsError>{};
    }
    co_return std::unexpected(SettingsError::in_use());
  }
  auto restarted = co_await services_.listener->restart(port);
  co_return restarted;
}

boost::asio::awaitable<std::expected<void, SettingsError>> SettingsService::set_local_api_port(
    std::uint16_t port) const {
  // Checked first, so a port such as 80 is refused before the table, the sockets or the problem
  // list are touched.
  if (!is_local_port(port)) {
    co_return std::unexpected(SettingsError::out_of_range());
  }
  auto in_force = co_await local_api_port();
  if (!in_force) {
    co_return std::unexpected(SettingsError::from_platform(std::move(in_force.error())));
  }
  auto usable = co_await check_port(port, *in_force);
  if (!usable) {
    // Only a port in use becomes a visible problem; other errors from the check are just returned.
    if (usable.error().code == Code::PortInUse) {
      services_.problems->raise(problems::ProblemKind::LocalPortInUse, std::to_string(port));
    }
    co_return std::unexpected(std::move(usable.error()));
  }
  // The write precedes the clear and the event, so a failed write leaves a raised problem standing
  // and announces nothing.
  auto stored = co_await services_.repository.set(kLocalApiPortKey, json::Value(port));
  if (!stored) {
    co_return std::unexpected(SettingsError::from_platform(std::move(stored.error())));
  }
  services_.problems->clear(problems::ProblemKind::LocalPortInUse);
  platform::emit_event(*services_.events, kChanged, json::Value{{"local_api_port", port}});
  kLog.info("settings.local_api_port.saved", {{"port", port}});
  co_return std::expected<void, SettingsError>{};
}

std::expected<bool, platform::PlatformError> SettingsService::autostart_enabled() const {
  return services_.autostart->is_enabled();
}

std::expected<void, platform::PlatformError> SettingsService::set_autostart(bool enabled) const {
  auto changed = services_.autostart->set_enabled(enabled);
  // The login item is the only store for this flag, so its refusal ends the call before the event.
  if (!changed) {
    return changed;
  }
  platform::emit_event(*services_.events, kChanged, json::Value{{"autostart", enabled}});
  kLog.info("settings.autostart.saved", {{"enabled", enabled}});
  return {};
}

}  // namespace qv::app::settings
