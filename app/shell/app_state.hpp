// shell/app_state.hpp - the application state: the shared services every command and task uses.
//
// Built once at start-up, before any command can run, and registered in the managed state. The
// construction, in order: the problem centre; the database "agent.db" in the data folder (when
// it cannot be opened: "db.open_failed" {path, error}, the problem "storage_error" with a detail
// saying that this run's data will not be kept and why, and a throw-away database for this run;
// a file written by a newer agent is left untouched); the cloud API client (User-Agent
// "Quorvane-Agent/<version>", 5 s to connect, 15 s per request, 120 s on the long pool); the
// connectivity monitor, installed as the client's observer before anything can send; the
// settings service. Apart from the database writer it starts nothing and contacts nobody.
// `on_login`, `on_logout` and `restart_control` are the hooks the session and account code call
// (through the session hooks port) after a session starts, ends or gets new tokens:
// - `on_login` starts the control channel in a background task (not awaited, outcome not looked
//   at), then awaits the preferences sync; a failed sync is logged ("preferences.sync_failed",
//   warning, field `error`) and otherwise dropped;
// - `on_logout` awaits the control channel's stop, then the preferences reset; a failed reset is
//   logged ("preferences.logout_reset_failed") and dropped;
// - `restart_control` starts a background task that stops and then starts the control channel.
// An absent port (no control channel in this build, no preferences service) is skipped.
//
// Lives on: shared read-only by every thread once built; mutability lies inside the services.
// Errors: PlatformError: Storage when even the throw-away database fails, HttpClient.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "connectivity/monitor.hpp"
#include "platform/errors/platform_error.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"
#include "settings/autostart_port.hpp"
#include "settings/port_listener.hpp"
#include "settings/settings_repository.hpp"
#include "settings/settings_service.hpp"
#include "shell/app_folders.hpp"

namespace qv::app::shell {

// The credential-store item of the refresh token.
struct CredentialEntry {
  std::string service = "com.quorvane.agent";
  std::string account = "refresh-token";
};

// The control channel as the session hooks see it (the control area implements it). Neither call
// reports a failure: the channel handles and reports its own.
class ControlPort {
 public:
  virtual ~ControlPort() = default;
  [[nodiscard]] virtual boost::asio::awaitable<void> start() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<void> stop() = 0;
};

// The preferences follow-up of a session change (the preferences area implements it): adopt the
// user's remote preferences after login, reset them after logout.
class PreferencesSync {
 public:
  virtual ~PreferencesSync() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_login() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, platform::PlatformError>> after_logout() = 0;
};

struct AppStateInputs {
  async::Runtime& runtime;
  async::Clock& clock;
  AppFolders folders;
  std::shared_ptr<platform::UiEventSink> events;
  std::shared_ptr<settings::AutostartPort> login_item;
  std::shared_ptr<settings::PortListener> local_api_listener;
  std::shared_ptr<ControlPort> control;
  std::shared_ptr<PreferencesSync> preferences;
  CredentialEntry credential{};
  std::string api_base_url;
  std::string agent_version;
};

struct AppState {
  // Starts a task of its own on the runtime.
  using Spawn = std::function<void(boost::asio::awaitable<void> task, std::string_view name)>;

  AppFolders folders;
  db::Database db;
  platform::http::ApiClient api;
  std::shared_ptr<platform::UiEventSink> events;
  std::shared_ptr<problems::ProblemCenter> problems;
  std::shared_ptr<connectivity::ConnectivityMonitor> connectivity;
  CredentialEntry credential;
  std::shared_ptr<settings::AutostartPort> login_item;
  std::shared_ptr<settings::SettingsService> settings;
  settings::SettingsRepository settings_repository;
  // Set by `rules_set_unsaved`, read by the quit guard.
  std::shared_ptr<std::atomic<bool>> rules_unsaved;
  std::shared_ptr<ControlPort> control;
  std::shared_ptr<PreferencesSync> preferences;
  Spawn spawn;
  std::string agent_version;
  bool temporary_database = false;  // this run's data lives in a throw-away database

  // Starts the control channel in the background, then syncs the preferences. Never fails.
  [[nodiscard]] boost::asio::awaitable<void> on_login() const;
  // Stops the control channel (awaited), then resets the preferences. Never fails.
  [[nodiscard]] boost::asio::awaitable<void> on_logout() const;
  // Returns at once; the stop and the start of the control channel run as a task of their own.
  void restart_control() const;
};

inline constexpr std::string_view kControlStartTask = "session-control-start";
inline constexpr std::string_view kControlRestartTask = "session-control-restart";

// The problem detail of a database that could not be opened.
[[nodiscard]] std::string temporary_database_detail(std::string_view error);

[[nodiscard]] std::expected<std::shared_ptr<AppState>, platform::PlatformError> make_app_state(AppStateInputs inputs);

}  // namespace qv::app::shell
