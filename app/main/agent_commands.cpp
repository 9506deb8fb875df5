// main/agent_commands.cpp - the commands of this build, bound by name in the command table.
//
// Each handler finds the application state in the managed state when it runs (a call before
// the setup step published it answers "COMMON_INTERNAL") and hands the command function the
// services it needs. Commands of areas that are not in this build are absent, so the shell
// rejects them as unknown.
#include "connectivity/commands/api_status.hpp"
#include "control/services/control_service.hpp"
#include "main/with_service.hpp"
#include "server_state/services/state_service.hpp"
#include "connectivity/commands/connectivity_commands.hpp"
#include "diagnostics/commands/export.hpp"
#include "diagnostics/commands/open_logs_dir.hpp"
#include "diagnostics/commands/report_ui_panic.hpp"
#include "diagnostics/system_info.hpp"
#include "main/agent.hpp"
#include "problems/problem_center.hpp"
#include "settings/commands/settings_commands.hpp"
#include "shell/command_handlers.hpp"
#include "shell/commands/app_info.hpp"
#include "shell/commands/app_open_url.hpp"
#include "shell/commands/app_quit_now.hpp"
#include "shell/commands/deeplink_take_pending.hpp"

namespace qv::app::main {
namespace {

using platform::CommandError;

// Fills the command table: general commands are bound here, and the rest by the area functions
// called at the end of register_commands. Handlers look up the application state or a service when
// they run, so binding can happen before either is published. Where a command needs one that is
// absent, it answers an error, while a few have a meaningful answer without it. Synchronous
// handlers hold the state in a local pointer for the length of the call; asynchronous ones carry
// what they need in a coroutine's parameters, so it survives suspension.
boost::asio::awaitable<std::expected<json::OrderedValue, CommandError>> manual_refresh(server_state::StateService& service) {
  const server_state::StateStatus status = co_await service.refresh(server_state::RefreshTrigger::Manual);
  co_return server_state::status_json(status);
}

// T appears only in the return type, so callers must name it: no_state<shell::AppInfo>() gives the
// error in the type that handler returns.
template <class T>
std::expected<T, CommandError> no_state() {
  return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
}

}  // namespace

void Agent::register_commands() {
  using shell::async_command;
  using shell::async_command_with;
  using shell::sync_command;
  using shell::sync_command_with;

  // The version and address come from the options, but the application folder is known only to the
  // state, so the whole answer waits for the state to be published.
  table_.add_sync("app_info", sync_command([this]() -> std::expected<shell::AppInfo, CommandError> {
                    const auto state = this->state();
                    if (!state) return no_state<shell::AppInfo>();
                    return shell::app_info(shell::AppFacts{options_.version, options_.api_base_url, state->folders.app_dir});
                  }));
  // Needs no application state, so links can be opened before the setup step has published it. The
  // two configured base addresses are handed over with the requested one.
  table_.add_sync("app_open_url",
                  sync_command_with<shell::OpenUrlArgs>([this](const shell::OpenUrlArgs& args) {
                    return shell::app_open_url(args, shell::WebLinks{options_.website_base_url, options_.api_base_url},
                                               url_opener_);
                  }));
  table_.add_sync("app_quit_now", sync_command([this] { return shell::app_quit_now(exit_hook_); }));
  table_.add_sync("connectivity_status", sync_command([this]() -> std::expected<json::OrderedValue, CommandError> {
                    const auto state = this->state();
                    if (!state) return no_state<json::OrderedValue>();
                    return connectivity::connectivity_status(*state->connectivity);
                  }));
  // A missing control service is not an error here: the payload is built from an empty status, so
  // the UI gets a normal answer when no control channel exists.
  table_.add_sync("control_status", sync_command([this]() -> std::expected<json::OrderedValue, CommandError> {
                    const auto service = managed_.get<control::ControlService>();
                    return control::control_status_payload(service ? service->status() : std::nullopt);
                  }));
  table_.add_async("state_refresh", async_command([this] {
                     return with_service<json::OrderedValue>(managed_.get<server_state::StateService>(), &manual_refresh);
                   }));
  // Reads the status without starting a refresh. It goes through the same status_json as
  // state_refresh, so both commands answer in one format.
  table_.add_sync("state_status", sync_command([this]() -> std::expected<json::OrderedValue, CommandError> {
                    const auto service = managed_.get<server_state::StateService>();
                    if (!service) return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
                    return server_state::status_json(service->status(std::nullopt));
                  }));
  table_.add_sync("connectivity_retry", sync_command([this]() -> std::expected<json::Value, CommandError> {
                    const auto state = this->state();
                    if (!state) return no_state<json::Value>();
                    return connectivity::connectivity_retry(*state->connectivity);
                  }));
  // With no pending-link holder registered there is nothing to take, so the answer is a successful
  // default JSON value and not an error.
  table_.add_sync("deeplink_take_pending", sync_command([this]() -> std::expected<json::Value, CommandError> {
                    const auto pending = managed_.get<shell::PendingDeepLink>();
                    if (!pending) return json::Value();
                    return shell::deeplink_take_pending(*pending);
                  }));
  table_.add_sync("diagnostics_open_logs_dir", sync_command([this]() -> std::expected<json::Value, CommandError> {
                    const auto state = this->state();
                    if (!state) return no_state<json::Value>();
                    return diagnostics::diagnostics_open_logs_dir(state->folders.app_dir, file_opener_);
                  }));
  // Captures nothing, so a UI panic can be reported whatever the agent's state, including before
  // the setup step.
  table_.add_sync("diagnostics_report_ui_panic",
                  sync_command_with<diagnostics::UiPanicArgs>(
                      [](const diagnostics::UiPanicArgs& args) { return diagnostics::diagnostics_report_ui_panic(args); }));
  // system_info returns a plain value, so it is wrapped in the expected type by hand; this command
  // has no error answer of its own.
  table_.add_sync("diagnostics_system_info", sync_command([this] {
                    return std::expected<diagnostics::SystemInfo, CommandError>(diagnostics::system_info(probe_));
                  }));
  table_.add_sync("problems_list", sync_command([this]() -> std::expected<problems::ProblemList, CommandError> {
                    const auto state = this->state();
                    if (!state) return no_state<problems::ProblemList>();
                    return problems::problems_list(*state->problems);
                  }));

  table_.add_async("api_status", async_command([this] {
                     // The inner lambda is a coroutine and its closure is a temporary, gone once
                     // this statement ends. The agent is therefore passed as a parameter, which
                     // the coroutine frame keeps, and not as a capture, which would dangle after
                     // the first suspension. Keep this form when adding asynchronous commands. The
                     // frame holds only a reference, so the agent itself must outlive the call.
                     return [](Agent& agent) -> boost::asio::awaitable<std::expected<connectivity::ApiStatus, CommandError>> {
                       connectivity::ApiStatusTarget target{agent.options_.api_base_url, agent.options_.version};
                       auto status = co_await connectivity::api_status(agent.runtime_, std::move(target));
                       co_return status;
                     }(*this);
                   }));
  table_.add_async("diagnostics_export", async_command([this]() {
                     return [](Agent& agent) -> boost::asio::awaitable<std::expected<diagnostics::ExportSummary, CommandError>> {
                       // The state is looked up inside the coroutine and stays in its frame, as
                       // does the context built from it, so both last until the export has
                       // finished.
                       const auto state = agent.state();
                       if (!state) co_return no_state<diagnostics::ExportSummary>();
                       const diagnostics::DiagnosticsContext context = agent.diagnostics_context(state);
                       auto summary = co_await diagnostics::diagnostics_export(context, agent.downloads_, agent.file_opener_);
                       co_return summary;
                     }(*this);
                   }));
  table_.add_async("settings_get", async_command([this]() {
                     // The shared pointer is a by-value parameter, so the settings service reached
                     // through it stays alive while the read is suspended, even if the agent lets
                     // go of the state meanwhile.
                     return [](std::shared_ptr<shell::AppState> state)
                                -> boost::asio::awaitable<std::expected<settings::SettingsView, CommandError>> {
                       if (!state) co_return no_state<settings::SettingsView>();
                       auto view = co_await settings::settings_get(*state->settings);
                       // The argument list is evaluated when the command is invoked, so a state
                       // published after that moment is not seen by this call.
                       co_return view;
                     }(state());
                   }));
  table_.add_async("settings_set_autostart",
                   async_command_with<settings::SetAutostartArgs>([this](settings::SetAutostartArgs args) {
                     return [](std::shared_ptr<shell::AppState> state, settings::SetAutostartArgs decoded)
                                -> boost::asio::awaitable<std::expected<json::Value, CommandError>> {
                       if (!state) co_return no_state<json::Value>();
                       // Nothing is awaited here; co_return alone makes this a coroutine, which
                       // gives it the awaitable type that the asynchronous binding expects.
                       co_return settings::settings_set_autostart(decoded, *state->settings);
                     }(state(), args);
                   }));
  table_.add_async("settings_set_local_api_port",
                   async_command_with<settings::SetLocalApiPortArgs>([this](settings::SetLocalApiPortArgs args) {
                     // The decoded arguments are copied into the frame along with the state,
                     // because the handler's own `args` ends when the handler returns, possibly
                     // before the port change completes.
                     return [](std::shared_ptr<shell::AppState> state, settings::SetLocalApiPortArgs decoded)
                                -> boost::asio::awaitable<std::expected<json::Value, CommandError>> {
                       if (!state) co_return no_state<json::Value>();
                       auto done = co_await settings::settings_set_local_api_port(decoded, *state->settings);
                       co_return done;
                     }(state(), args);
                   }));
  // These member functions add their commands to the same table. A new area needs its call here,
  // or its commands stay unknown to the shell.
  register_auth_commands();
  register_account_commands();
  register_preferences_commands();
  register_capture_commands();
  register_live_profiles_commands();
  register_ingest_commands();
  register_local_api_commands();
  register_rules_commands();
  register_controls_commands();
  register_voice_commands();
  register_voice_catalog_commands();
  register_overlays_commands();
  register_kits_commands();
  register_updates_commands();
  register_metrics_commands();
  register_roblox_bridge_commands();
}

}  // namespace qv::app::main
