// main/agent.hpp - the agent: its runtime, managed state, command table, setup step and exit.
//
// The process entry builds one Agent over the shell, hands the shell its dispatcher, run-event
// and later-launch handlers, and runs the shell with `setup` as the setup step. `setup` starts
// every service in the fixed order (setup.cpp), `on_run_event` quits through the guard and
// stops the live services at exit, `on_second_instance` brings the window forward and runs a
// diagnostics export a later launch asked for. After the shell's run, `shutdown` stops the
// runtime's tasks and closes the database, whose writer finishes every queued write first. When
// the run ended for a restart an update asked for (`restart`), `finish_restart` then checkpoints
// the database and replaces the process with the new program (agent_restart.hpp).
//
// Lives on: the shell's main thread (construct, setup, handlers, shutdown); commands' tasks run on
// the runtime and reach the state through the managed state.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/collect.hpp"
#include "diagnostics/linux/linux_system_probe.hpp"
#include "main/agent_restart.hpp"
#include "main/diagnostics_adapters.hpp"
#include "main/later_areas.hpp"
#include "main/startup_scope.hpp"
#include "main/update_ports.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/log/init_logging.hpp"
#include "qv/shell/restart.hpp"
#include "qv/shell/shell_host.hpp"
#include "qv/shell/url_scheme_registration.hpp"
#include "shell/app_state.hpp"
#include "shell/command_table.hpp"
#include "shell/deeplink/dispatch.hpp"
#include "shell/deeplink/pending_deep_link.hpp"
#include "shell/managed_state.hpp"
#include "shell/quit_ports.hpp"
#include "shell/run_events.hpp"
#include "shell/shell_adapters.hpp"

namespace qv::app::main {

struct AgentOptions {
  std::string version;       // "0.1.44153"
  std::string api_base_url;  // the cloud API's base URL
  std::string cdn_base_url;  // the build's CDN ("https://<cdn_host>"), which serves avatars too
  std::string website_base_url = "https://quorvane.com";  // the product website, no trailing "/"
  std::string roblox_web_host;  // the build's Roblox website host: game pages there may be opened
  std::filesystem::path root;        // the folder that holds "Quorvane"
  std::filesystem::path executable;  // the running program file (/proc/self/exe)
  // What the login item and the link handler start: an installation's "bin" link, which stays
  // valid when an update replaces the version folder; empty means `executable`.
  std::filesystem::path launcher;
  std::vector<std::string> arguments;  // the process's arguments, program name first: a restart passes them on
  shell::LaunchOptions launch;
  LaterAreas areas = inert_areas();
  async::RuntimeOptions runtime{};
  bool file_logging = true;  // tests keep their own log sink
  // The user's handler of the "quorvane:" links, written at start; none in tests of the setup.
  std::optional<qv::shell::UrlSchemeRegistration> url_handler;
  ExecProgram exec_program = qv::shell::exec_program;  // how a restart starts the new program
};

class Agent {
 public:
  Agent(qv::shell::ShellHost& shell, AgentOptions options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Installs the dispatcher, run-event and later-launch handlers into the shell; `wrap` may put
  // a guard in front of the command table.
  void install(const std::function<qv::shell::CommandDispatcher(qv::shell::CommandDispatcher)>& wrap);

  [[nodiscard]] std::expected<void, std::string> setup();
  void on_run_event(qv::shell::RunEvent& event);
  void on_second_instance(const std::vector<std::string>& args);
  void shutdown();
  // After `shutdown`: none when no restart was asked for; otherwise it does not return unless no
  // program could start, and then answers the exit status.
  [[nodiscard]] std::optional<int> finish_restart();

  [[nodiscard]] const std::vector<std::string>& steps() const { return scope_.steps; }
  [[nodiscard]] shell::ManagedState& managed() { return managed_; }
  [[nodiscard]] const shell::CommandTable& commands() const { return table_; }
  [[nodiscard]] std::shared_ptr<shell::AppState> state() const { return managed_.get<shell::AppState>(); }
  [[nodiscard]] async::Runtime& runtime() { return runtime_; }
  [[nodiscard]] shell::AppRestart& restart() { return restart_; }

 private:
  class QuitGuard;
  class Exits;
  class LinkTargets;

  // setup.cpp
  [[nodiscard]] std::expected<void, std::string> init_core();
  void start_capture_step();
  void start_deep_links();
  void build_tray();
  void install_app_menu();
  void run_export(const std::string& destination);
  template <class Fn>
  void step(std::string name, Fn fn);
  // agent_commands.cpp
  void register_commands();
  // agent_auth_commands.cpp
  void register_auth_commands();
  // agent_account_commands.cpp
  void register_account_commands();
  // agent_preferences_commands.cpp
  void register_preferences_commands();
  // agent_capture_commands.cpp
  void register_capture_commands();
  // agent_live_profiles_commands.cpp
  void register_live_profiles_commands();
  // agent_ingest_commands.cpp
  void register_ingest_commands();
  // agent_local_api_commands.cpp
  void register_local_api_commands();
  // agent_rules_commands.cpp
  void register_rules_commands();
  // agent_controls_commands.cpp
  void register_controls_commands();
  // agent_voice_commands.cpp
  void register_voice_commands();
  // agent_voice_catalog_commands.cpp
  void register_voice_catalog_commands();
  // agent_overlays_commands.cpp
  void register_overlays_commands();
  // agent_kits_commands.cpp
  void register_kits_commands();
  // agent_updates_commands.cpp
  void register_updates_commands();
  // agent_metrics_commands.cpp
  void register_metrics_commands();
  // agent_roblox_bridge_commands.cpp
  void register_roblox_bridge_commands();

  // Valid once the core step has built the state.
  [[nodiscard]] diagnostics::DiagnosticsContext diagnostics_context(const std::shared_ptr<shell::AppState>& state);

  qv::shell::ShellHost& shell_;
  AgentOptions options_;
  async::Runtime runtime_;
  async::SystemClock clock_;
  shell::ManagedState managed_;
  shell::CommandTable table_;
  StartupScope scope_;
  std::optional<log::LogGuard> log_guard_;
  shell::ShellWindows windows_;
  shell::ShellAppExit app_exit_;
  UpdatesExitHook exit_hook_;
  AgentRestart restart_;
  std::filesystem::path database_path_;  // set by the core step
  std::unique_ptr<shell::QuitGuard> quit_guard_;
  std::unique_ptr<shell::ExitSteps> exits_;
  std::unique_ptr<shell::DeepLinkTargets> link_targets_;
  account::RefreshGate refresh_gate_;
  diagnostics::LinuxSystemProbe probe_;
  std::unique_ptr<AgentStateSources> sources_;
  ShellFileOpener file_opener_;
  XdgDownloads downloads_;
  shell::ShellUrlOpener url_opener_;
};

}  // namespace qv::app::main
