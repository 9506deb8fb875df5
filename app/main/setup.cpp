// main/setup.cpp - the setup step: every service in its fixed order, then window or export.
#include "main/agent.hpp"

#include <span>

#include "capture/live_activity.hpp"
#include "diagnostics/collect.hpp"
#include "diagnostics/os_requirements.hpp"
#include "diagnostics/system_info.hpp"
#include "main/control_area.hpp"
#include "main/exit_signals.hpp"
#include "main/local_api_area.hpp"
#include "main/preferences_area.hpp"
#include "main/previous_versions.hpp"
#include "platform/ui_language.hpp"
#include "qv/async/block_on.hpp"
#include "qv/log/log.hpp"
#include "settings/xdg_autostart.hpp"
#include "shell/app_folders.hpp"
#include "shell/commands/tray_handlers.hpp"
#include "shell/texts.hpp"
#include "shell/tray_menu.hpp"
#include "qv/shell/tray.hpp"
#include "shell/window_port.hpp"

namespace qv::app::main {
namespace {

// Brings the agent up in two stages on the calling thread. The core stage builds the folders, the
// log, the application state and the language, and its failure is the only one that aborts
// start-up; a later area that fails is logged and the next step still runs. The steps communicate
// through the scope and the managed state, where a service must be registered before a later step
// looks it up, so their order matters. An export run takes the same path but skips the session
// restore and the connectivity probe, shows no window, and ends by asking the shell to exit.
constexpr log::Target kLog{"agent"};

void log_failure(std::string_view key, const std::expected<void, std::string>& outcome) {
  if (!outcome) kLog.error(key, {{"error", outcome.error()}});
}

}  // namespace

// Records the name before running the step, so the list also shows a step that failed or decided
// to do nothing.
template <class Fn>
void Agent::step(std::string name, Fn fn) {
  scope_.steps.push_back(std::move(name));
  fn();
}

std::expected<void, std::string> Agent::init_core() {
  scope_.steps.emplace_back("core");
  const shell::AppFolders folders = shell::folders_under(options_.root);
  if (auto created = shell::create_app_folders(folders); !created) return std::unexpected(created.error());

  // Only a failure to start the log's thread stops the agent; after another logging error it
  // carries on without a log guard.
  if (options_.file_logging) {
    std::expected<log::LogGuard, log::Error> logging = log::init_logging(folders.logs_dir);
    if (logging) {
      // Kept in a member so that the guard outlives this function.
      log_guard_.emplace(std::move(*logging));
    } else if (logging.error().code == log::Code::ThreadSpawn) {
      return std::unexpected(logging.error().message());
    }
  }
  kLog.info("agent.started", {{"version", options_.version}});
  runtime_.spawn(exit_signals_task(exit_hook_,
                                   [this] {
                                     // The signal task is spawned before the state exists, so the
                                     // state is fetched on each call and a null one answers false,
                                     // meaning no unsaved rules.
                                     const std::shared_ptr<shell::AppState> state = this->state();
                                     return state && state->rules_unsaved->load(std::memory_order_acquire);
                                   }),
                 "agent.signals");

  // Adapts the shell's emit to the sink's interface by reducing its error to text. It captures
  // this agent, so the agent must outlive the uses of the sink.
  auto events = std::make_shared<platform::ShellEventSink>(
      [this](std::string_view name, std::string_view payload_json) -> std::expected<void, std::string> {
        auto sent = shell_.emit(name, payload_json);
        if (!sent) return std::unexpected(sent.error().message());
        return {};
      });
  std::shared_ptr<settings::AutostartPort> login_item;
  // Without a configuration folder the login item stays null. Otherwise the autostart entry names
  // the launcher, or the executable when no launcher was given.
  if (std::optional<std::filesystem::path> config_home = settings::xdg_config_home()) {
    login_item = std::make_shared<settings::XdgAutostart>(
        *config_home, options_.launcher.empty() ? options_.executable : options_.launcher);
  }
  scope_.local_api_listener = std::make_shared<LocalApiListener>();
  auto state = shell::make_app_state(shell::AppStateInputs{runtime_, clock_, folders, events, login_item,
                                                           scope_.local_api_listener, std::make_shared<ControlSlot>(),
                                                           std::make_shared<ManagedPreferencesSync>(managed_),
                                                           shell::CredentialEntry{}, options_.api_base_url,
                                                           options_.version});
  if (!state) return std::unexpected(state.error().display());
  // Set before the language is read below, because the preferences service is built over this
  // state.
  scope_.state = *state;
  database_path_ = scope_.state->db.path();
  // Made before the state is published, so commands on any thread find it in place.
  sources_ = std::make_unique<AgentStateSources>(scope_.state, managed_);

  // Blocks until the language is known, since the tray, the menu and the window title take their
  // texts from it later. A failed read leaves the current language in place and does not stop
  // start-up.
  auto language = async::block_on(runtime_, options_.areas.preferences->ui_language(scope_));
  if (language) platform::set_ui_language(*language);
  static_cast<void>(shell_.listen("preferences:changed", [this](std::string_view) { shell::refresh_shell_texts(shell_); }));

  const diagnostics::SystemInfo facts = diagnostics::system_info(probe_);
  const std::vector<problems::ProblemKind> verdict = diagnostics::meets_os_requirements(facts);
  diagnostics::apply_requirement_verdict(*scope_.state->problems, verdict);

  managed_.manage("AppState", scope_.state);
  managed_.manage("ProblemCenter", scope_.state->problems);
  managed_.manage("ConnectivityMonitor", scope_.state->connectivity);
  // An export run stops here with the state already published, which is enough for the remaining
  // steps to be started.
  if (options_.launch.export_diagnostics) return {};

  // Waits for the cached session before the probe and the area steps begin; the rest of the
  // restore goes on in its own task.
  async::block_on(runtime_, options_.areas.session->restore_cached_session(scope_));
  log_failure("connectivity.probe_failed", options_.areas.connectivity_probe->start(scope_));
  options_.areas.session->spawn_restore_task(scope_);
  return {};
}

// Returns an error only from the core stage. The lambdas run at once inside `step`, so capturing
// local variables by reference is fine.
std::expected<void, std::string> Agent::setup() {
  if (auto core = init_core(); !core) return core;
  LaterAreas& areas = options_.areas;

  step("updates", [&] { log_failure("update.init_failed", areas.updates->start(scope_)); });
  step("agent_state_listeners", [&] {
    // The policy subscription needs the update service, so it is skipped when the updates step
    // registered none.
    if (areas.updates->registered()) areas.updates->subscribe_policy(scope_);
  });
  step("server_state", [&] { log_failure("server_state.init_failed", areas.server_state->start(scope_)); });
  step("capture_gates", [&] { log_failure("capture.gates_failed", areas.capture->start_gates(scope_)); });
  step("capture", [&] { start_capture_step(); });
  step("voice", [&] {
    // Missing capture is only reported here and voice still starts, unlike ingest below, which
    // returns without starting.
    if (!areas.capture->registered()) kLog.error("voice.init.no_capture");
    log_failure("voice.init_failed", areas.voice->start(scope_));
  });
  step("roblox_bridge", [&] { log_failure("roblox_bridge.init_failed", areas.roblox_bridge->start(scope_)); });
  step("local_api", [&] { log_failure("local_api.init_failed", areas.local_api->start(scope_)); });
  step("live_profiles", [&] { log_failure("live_profiles.init_failed", areas.live_profiles->start(scope_)); });
  step("controls", [&] { log_failure("controls.init_failed", areas.controls->start(scope_)); });
  step("kits", [&] { log_failure("kits.init_failed", areas.kits->start(scope_)); });
  step("overlays", [&] { log_failure("overlays.init_failed", areas.overlays->start(scope_)); });
  step("ingest", [&] {
    if (!areas.capture->registered()) {
      kLog.error("ingest.init.no_capture");
      return;
    }
    log_failure("ingest.init_failed", areas.ingest->start(scope_));
  });
  step("deep_links", [&] { start_deep_links(); });
  step("tray", [&] { build_tray(); });
  step("app_menu", [&] { install_app_menu(); });
  step("window_title", [&] { shell::set_main_window_title(shell_); });
  // Declared outside the steps because the relaunch check writes it and the window step reads it;
  // it stays false when no update service is registered.
  bool relaunched = false;
  step("relaunch_check", [&] {
    if (!areas.updates->registered()) return;
    relaunched = areas.updates->relaunch_check(scope_);
    if (relaunched) kLog.info("agent.relaunched_minimized");
  });
  step("main_window", [&] {
    // Any one of a relaunch after an update, a minimized launch or an export keeps the window
    // hidden. The step is recorded in each case.
    if (!relaunched && !options_.launch.minimized && !options_.launch.export_diagnostics) {
      shell::show_main_window(windows_);
    }
  });
  if (options_.launch.export_diagnostics) {
    step("export", [&] { run_export(*options_.launch.export_diagnostics); });
    return {};
  }
  // Spawned after the steps have run, and not reached by an export run; it works in the background
  // while the agent is already up.
  runtime_.spawn(remove_previous_versions(runtime_, options_.executable), "updates.previous_versions");
  return {};
}

void Agent::start_capture_step() {
  // Registered before capture starts, so it is in place whether or not the capture start succeeds.
  managed_.get_or_manage<capture::LiveActivity>("LiveActivity", [] { return std::make_shared<capture::LiveActivity>(); });
  log_failure("capture.init_failed", options_.areas.capture->start(scope_));
}

void Agent::start_deep_links() {
  if (options_.url_handler) {
    if (auto registered = qv::shell::register_url_schemes(*options_.url_handler); !registered) {
      kLog.warn("deeplink.register_failed", {{"error", registered.error().message()}});
    }
  }
  auto pending = std::make_shared<shell::PendingDeepLink>();
  managed_.manage("PendingDeepLink", pending);
  // Read back so that the dispatcher, the listener and the commands share the instance the managed
  // state holds, even if one was registered earlier.
  pending = managed_.get<shell::PendingDeepLink>();
  const std::vector<std::string> launch_urls = shell_.launch_urls();
  // Links given at launch are handled directly, since the listener for later ones is added only
  // afterwards.
  if (!launch_urls.empty()) shell::dispatch_deep_links(launch_urls, *pending, *link_targets_);
  // The closure shares ownership of the pending link, which therefore lives as long as the
  // listener.
  static_cast<void>(shell_.listen(std::string(qv::shell::kDeepLinkEvent), [this, pending](std::string_view payload) {
    shell::on_deep_link_event(payload, *pending, *link_targets_);
  }));
}

// A desktop without a session bus cannot show a tray icon; the agent runs without one, as it does
// without a keyring, and closing its window then minimises it (components/shell).
void Agent::build_tray() {
  const shell::ShellTexts texts = shell::shell_texts(platform::current_ui_language());
  qv::shell::TraySpec tray;
  tray.id = std::string(shell::kMainTray);
  tray.tooltip = texts.tray_tooltip;
  tray.icon = shell::tray_icon_image();
  tray.menu = shell::build_tray_menu(texts);
  tray.menu_on_left_click = false;
  tray.on_menu_item = [this](std::string_view item) { shell::on_tray_menu_event(item, windows_, *quit_guard_); };
  tray.on_icon_click = [this](const qv::shell::TrayClick& click) {
    // The desktop reports a click once the button is released.
    shell::TrayIconEvent event;
    // A button that is neither left nor right is passed on as the middle one.
    event.button = click.button == qv::shell::MouseButton::Left    ? shell::MouseButton::Left
                   : click.button == qv::shell::MouseButton::Right ? shell::MouseButton::Right
                                                                   : shell::MouseButton::Middle;
    shell::on_tray_icon_event(event, windows_);
  };
  auto created = shell_.create_tray(std::move(tray));
  if (!created) kLog.warn("tray.unavailable", {{"error", created.error().message()}});
}

void Agent::install_app_menu() {
  const shell::ShellTexts texts = shell::shell_texts(platform::current_ui_language());
  // Extends the shell's default menu instead of replacing it, so the handler ignores each item
  // other than the quit item.
  qv::shell::AppMenu menu = shell::with_app_quit_item(shell_.default_app_menu(), texts);
  auto installed = shell_.set_app_menu(std::move(menu), [this](std::string_view item) {
    if (item != shell::kAppQuitItem) return;
    kLog.info("agent.quit");
    quit_guard_->on_quit_requested();
  });
  if (!installed) kLog.warn("app_menu.install_failed", {{"error", installed.error().message()}});
}

void Agent::run_export(const std::string& destination) {
  const std::shared_ptr<shell::AppState> state = scope_.state;
  const diagnostics::DiagnosticsContext context = diagnostics_context(state);
  // Blocks the calling thread until the export has finished, then hands its status to the shell as
  // the exit code; the exit is requested, so setup still returns normally.
  const int status = diagnostics::export_exit_status(
      async::block_on(runtime_, diagnostics::export_diagnostics_for_flag(context, std::filesystem::path(destination))));
  shell_.request_exit(status);
}

}  // namespace qv::app::main
