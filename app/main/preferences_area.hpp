// main/preferences_area.hpp - the preferences area: its service, and the account it speaks for.
//
// `ui_language` builds the preferences service over the application state (once), registers it
// in the managed state as `PreferencesService`, and answers the effective language. The service's
// account is the auth service in the managed state, looked up on each call: until the session
// step registers it, nobody counts as signed in. `ManagedPreferencesSync` is the application
// state's preferences port over that same registered service, looked up on each call: before the
// service is registered (or in a run whose preferences area builds none) a session change leaves
// the preferences alone.
//
// Lives on: the shell's main thread (start-up); the service on any thread once registered.
// Errors: `ui_language` answers the text of a failed read.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "main/later_areas.hpp"
#include "shell/app_state.hpp"
#include "shell/managed_state.hpp"

namespace qv::app::main {

class ServicePreferences final : public PreferencesArea {
 public:
  boost::asio::awaitable<std::expected<std::string, std::string>> ui_language(StartupScope& scope) override;
};

class ManagedPreferencesSync final : public shell::PreferencesSync {
 public:
  explicit ManagedPreferencesSync(shell::ManagedState& managed) : managed_(managed) {}

  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_login() override;
  boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_logout() override;

 private:
  shell::ManagedState& managed_;
};

}  // namespace qv::app::main
