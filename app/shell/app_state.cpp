// shell/app_state.cpp - building the application state in its fixed order.
#include "shell/app_state.hpp"

#include "platform/clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/log.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::app::shell {
namespace {

constexpr log::Target kLog{"shell.state"};
constexpr log::Target kHooksLog{"app_state"};

boost::asio::awaitable<void> start_control(std::shared_ptr<ControlPort> control) { co_await control->start(); }

boost::asio::awaitable<void> stop_then_start(std::shared_ptr<ControlPort> control) {
  co_await control->stop();
  co_await control->start();
}

std::expected<db::Database, platform::PlatformError> open_store(const AppStateInputs& inputs,
                                                                problems::ProblemCenter& problems,
                                                                bool& temporary) {
  const std::filesystem::path path = inputs.folders.data_dir / "agent.db";
  std::expected<db::Database, db::Error> opened = db::open_database(path, inputs.runtime);
  if (opened) return std::move(*opened);
  const std::string error = opened.error().message();
  kLog.error("db.open_failed", {{"path", log::to_redacted_string(path)}, {"error", error}});
  problems.raise(problems::ProblemKind::StorageError, temporary_database_detail(error));
  std::expected<db::Database, db::Error> fallback = db::open_fallback_database(inputs.runtime);
  if (!fallback) return std::unexpected(platform::PlatformError::storage(fallback.error().message()));
  temporary = true;
  return std::move(*fallback);
}

}  // namespace

std::string temporary_database_detail(std::string_view error) {
  return "No se pudo abrir la base de datos local (" + std::string(error) +
         "). El agente funciona con una base de datos temporal: lo que hagas en esta sesión no se "
         "guardará. Tu archivo de datos no se ha modificado.";
}

std::expected<std::shared_ptr<AppState>, platform::PlatformError> make_app_state(AppStateInputs inputs) {
  auto problems = std::make_shared<problems::ProblemCenter>(inputs.events, [] { return platform::now_ms(); });
  bool temporary = false;
  std::expected<db::Database, platform::PlatformError> store = open_store(inputs, *problems, temporary);
  if (!store) return std::unexpected(store.error());

  std::expected<platform::http::ApiClient, platform::PlatformError> api = platform::http::ApiClient::create(
      inputs.runtime, platform::http::ApiClientOptions{.base_url = inputs.api_base_url,
                                                       .agent_version = inputs.agent_version});
  if (!api) return std::unexpected(api.error());

  auto monitor = std::make_shared<connectivity::ConnectivityMonitor>(inputs.clock, inputs.events, problems);
  api->set_connectivity_observer(connectivity::make_observer(monitor));

  settings::SettingsRepository repository(*store, [] { return platform::now_ms(); });
  auto settings_service = std::make_shared<settings::SettingsService>(
      settings::SettingsServices{repository, inputs.login_item, problems, inputs.events, inputs.local_api_listener});

  return std::make_shared<AppState>(AppState{inputs.folders, std::move(*store), std::move(*api), inputs.events,
                                             std::move(problems), std::move(monitor), inputs.credential,
                                             inputs.login_item, std::move(settings_service), std::move(repository),
                                             std::make_shared<std::atomic<bool>>(false), inputs.control,
                                             inputs.preferences,
                                             [&runtime = inputs.runtime](boost::asio::awaitable<void> task,
                                                                         std::string_view name) {
                                               runtime.spawn(std::move(task), name);
                                             },
                                             inputs.agent_version, temporary});
}

boost::asio::awaitable<void> AppState::on_login() const {
  if (control) spawn(start_control(control), kControlStartTask);
  if (!preferences) co_return;
  auto synced = co_await preferences->after_login();
  if (!synced) kHooksLog.warn("preferences.sync_failed", {{"error", synced.error().display()}});
}

boost::asio::awaitable<void> AppState::on_logout() const {
  if (control) co_await control->stop();
  if (!preferences) co_return;
  auto reset = co_await preferences->after_logout();
  if (!reset) kHooksLog.warn("preferences.logout_reset_failed", {{"error", reset.error().display()}});
}

void AppState::restart_control() const {
  if (control) spawn(stop_then_start(control), kControlRestartTask);
}

}  // namespace qv::app::shell
