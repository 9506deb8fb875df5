// main/agent.cpp - the agent's construction, its handlers and the way out.
#include "main/agent.hpp"

#include "diagnostics/collect.hpp"
#include "platform/clock.hpp"
#include "rules/services/unsaved_guard.hpp"
#include "shell/app_folders.hpp"
#include "shell/window_port.hpp"

namespace qv::app::main {
// The rules editor's unsaved-changes guard in front of the update exit hook.
class Agent::QuitGuard final : public shell::QuitGuard, rules::QuitActions {
 public:
  explicit QuitGuard(Agent& agent) : agent_(agent) {}

  // The state is missing before the core step has built it and after shutdown, and the guard then
  // gets a null pointer in place of the unsaved-changes record. The local shared pointer keeps the
  // state alive during the call. The guard answers through the QuitActions overrides below.
  void on_quit_requested() override {
    const std::shared_ptr<shell::AppState> state = agent_.state();
    rules::guard_quit(state ? state->rules_unsaved.get() : nullptr, *this);
  }

 private:
  // QuitActions is a private base, so these steps are reached through the reference that
  // on_quit_requested hands to the guard.
  void show_main_window() override { shell::show_main_window(agent_.windows_); }
  std::expected<void, std::string> emit_quit_requested() override {
    auto sent = agent_.shell_.emit(rules::kQuitRequestedEvent, "null");
    if (!sent) return std::unexpected(sent.error().message());
    return {};
  }
  void spawn_exit_task() override { agent_.exit_hook_.spawn_exit_task(); }

  Agent& agent_;
};

// The live services' exit steps, through their areas.
class Agent::Exits final : public shell::ExitSteps {
 public:
  // Refers to the areas inside the agent's options, so the stops reach whatever areas are set
  // there at exit. The pointers are used unchecked and must be set.
  explicit Exits(LaterAreas& areas) : areas_(areas) {}
  void stop_voice() override { areas_.voice->stop(); }
  void stop_live_profiles() override { areas_.live_profiles->stop(); }
  void shutdown_capture(std::chrono::milliseconds bound) override { areas_.capture->shutdown(bound); }

 private:
  LaterAreas& areas_;
};

// Where accepted deep links go.
class Agent::LinkTargets final : public shell::DeepLinkTargets {
 public:
  explicit LinkTargets(Agent& agent) : agent_(agent) {}

  // The refresh runs as a runtime task, so the link handler does not wait for it. The route's name
  // is copied into a string that the task can own.
  void start_account_refresh(shell::Route route) override {
    agent_.runtime_.spawn(agent_.options_.areas.session->account_refresh(std::string(shell::route_name(route)),
                                                                         agent_.refresh_gate_),
                          "deeplink.refresh");
  }
  void show_main_window() override { shell::show_main_window(agent_.windows_); }
  std::expected<void, std::string> emit_navigate(std::string_view payload_json) override {
    auto sent = agent_.shell_.emit(shell::kNavigateRequested, payload_json);
    if (!sent) return std::unexpected(sent.error().message());
    return {};
  }

 private:
  Agent& agent_;
};

// Members are built in the order the header declares them, not the order of this list. The options
// come before the runtime, the areas and the scope, which read options_ because the parameter has
// been moved from. The scope takes the address of restart_ before that member is constructed, so
// it may store the pointer but not use it yet.
Agent::Agent(qv::shell::ShellHost& shell, AgentOptions options)
    : shell_(shell),
      options_(std::move(options)),
      runtime_(options_.runtime),
      table_(runtime_),
      scope_{shell_, runtime_, clock_, managed_, options_.launch, nullptr, {}, nullptr, &restart_, options_.executable},
      windows_(shell_),
      app_exit_(shell_),
      exit_hook_(runtime_, managed_, app_exit_),
      restart_(shell_),
      quit_guard_(std::make_unique<QuitGuard>(*this)),
      exits_(std::make_unique<Exits>(options_.areas)),
      link_targets_(std::make_unique<LinkTargets>(*this)),
      refresh_gate_(clock_),
      probe_(&find_system_chrome, [] { return std::optional<std::string>(); }),
      file_opener_(shell_),
      url_opener_(shell_) {
  register_commands();
}

// Covers an agent destroyed without an explicit shutdown. After an earlier one the managed state
// is empty, so the database is not closed a second time.
Agent::~Agent() { shutdown(); }

// The handlers installed here capture this agent, so it must outlive the shell's use of them. With
// an empty wrap the command table is installed directly.
void Agent::install(const std::function<qv::shell::CommandDispatcher(qv::shell::CommandDispatcher)>& wrap) {
  qv::shell::CommandDispatcher table = [this](qv::shell::CommandCall& call) { return table_.dispatch(call); };
  shell_.set_command_dispatcher(wrap ? wrap(std::move(table)) : std::move(table));
  shell_.set_run_event_handler([this](qv::shell::RunEvent& event) { on_run_event(event); });
  shell_.set_second_instance_handler(
      [this](const std::vector<std::string>& args, const std::string&) { on_second_instance(args); });
}

void Agent::on_run_event(qv::shell::RunEvent& event) { shell::on_run_event(event, *quit_guard_, *exits_); }

void Agent::on_second_instance(const std::vector<std::string>& args) {
  // The window comes forward before the arguments are examined, so a plain second launch does this
  // and nothing more.
  shell::show_main_window(windows_);
  const std::optional<std::string> destination = shell::export_destination(args);
  const std::shared_ptr<shell::AppState> state = this->state();
  // An export asked for before the state exists is dropped.
  if (!destination || !state) return;
  diagnostics::DiagnosticsContext context = diagnostics_context(state);
  // The context, state and path are coroutine parameters, not captures: parameters live in the
  // coroutine's frame, while captures would go away with the lambda when this function returns.
  // Holding the state keeps it alive until the export has finished.
  auto task = [](diagnostics::DiagnosticsContext export_context, std::shared_ptr<shell::AppState> keep,
                 std::filesystem::path output) -> boost::asio::awaitable<void> {
    co_await diagnostics::export_diagnostics_task(export_context, std::move(output));
    keep.reset();
  };
  runtime_.spawn(task(context, state, std::filesystem::path(*destination)), "diagnostics.export");
}

diagnostics::DiagnosticsContext Agent::diagnostics_context(const std::shared_ptr<shell::AppState>& state) {
  // Both the sources and the state are dereferenced unchecked, which is why a later launch returns
  // early on a null state.
  return diagnostics::DiagnosticsContext{runtime_,
                                         probe_,
                                         *sources_,
                                         *state->problems,
                                         state->db,
                                         state->folders.app_dir,
                                         options_.version,
                                         [] { return platform::now_ms(); }};
}

std::optional<int> Agent::finish_restart() {
  const std::optional<std::filesystem::path> program = restart_.program();
  if (!program) return std::nullopt;
  // The log guard is passed along because shutdown leaves it in place, so it is still there for
  // the restart.
  return restart_into(*program, RestartInputs{database_path_, options_.executable, options_.arguments,
                                              shell::folders_under(options_.root).logs_dir, &log_guard_,
                                              options_.exec_program});
}

// The order matters. The runtime stops first, so its tasks no longer work on what is released
// below. The state is fetched before the managed state is cleared, since it could not be found
// there afterwards, and this local pointer keeps it alive until its database is closed as the last
// step.
void Agent::shutdown() {
  runtime_.stop();
  const std::shared_ptr<shell::AppState> state = this->state();
  sources_.reset();
  managed_.clear();
  scope_.state.reset();
  if (state) state->db.close();
}

}  // namespace qv::app::main
