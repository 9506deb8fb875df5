// settings/settings_service.hpp - the platform's own settings: the local API port and autostart.
//
// The port lives in the row "local_api_port" and counts when it is a JSON integer from 1024 to
// 65535 (17920 otherwise); autostart lives only in the desktop's login item. Nothing is cached:
// every read goes to the table or the login item. Successful changes emit "settings:changed"
// with the changed key only.
//
// Lives on: any thread; holds no lock of its own.
// Errors: PlatformError for reads and autostart, SettingsError for changing the port.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"
#include "platform/events.hpp"
#include "problems/problem_center.hpp"
#include "settings/autostart_port.hpp"
#include "settings/error.hpp"
#include "settings/port_listener.hpp"
#include "settings/settings_repository.hpp"

namespace qv::app::settings {

inline constexpr std::uint16_t kDefaultLocalApiPort = 17920;
inline constexpr const char* kLocalApiPortKey = "local_api_port";

// The port a stored value stands for: the integer when it lies from 1024 to 65535, else 17920.
[[nodiscard]] std::uint16_t local_port_from_value(const std::optional<json::Value>& stored);

struct SettingsServices {
  SettingsRepository repository;
  std::shared_ptr<AutostartPort> autostart;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<platform::UiEventSink> events;
  std::shared_ptr<PortListener> listener;  // the running local API's server
};

class SettingsService {
 public:
  explicit SettingsService(SettingsServices services);

  [[nodiscard]] boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>> local_api_port() const;

  // A port other than the one in force must pass the bind test; the port in force is re-opened
  // through the listener, so a port the running server lost is reported, not taken for granted.
  // Failing either raises "local_port_in_use" with the port and stores nothing; success stores
  // the port, clears the problem and emits the event.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, SettingsError>> set_local_api_port(std::uint16_t port) const;

  [[nodiscard]] std::expected<bool, platform::PlatformError> autostart_enabled() const;
  [[nodiscard]] std::expected<void, platform::PlatformError> set_autostart(bool enabled) const;

 private:
  [[nodiscard]] boost::asio::awaitable<std::expected<void, SettingsError>> check_port(std::uint16_t port,
                                                                                     std::uint16_t in_force) const;

  SettingsServices services_;
};

}  // namespace qv::app::settings
