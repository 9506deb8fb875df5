// main/update_ports.hpp - what the update service reaches of the rest of the agent.
//
// `RegisteredCapturePort` stops and starts live capture through the capture service the
// "capture" step registers (a later step than "updates", so it is looked up at each call): the
// stop is bounded at 3 s ("capture.exit_stop_timeout" past it) and tells the request the stopped
// session was started with; a start it cannot make is logged WARN "update.capture_resume_failed"
// {error}. `InstalledAgent` is the agent's own installation as `cmake --install` lays it out,
// found from the running program: a package goes in as a new version folder made current, and the
// restart into its program goes through the shell's restart. `UpdatePolicyListener` hands each new agent state's `update_policy` and every
// "unchanged" answer to the update service. `UpdatesExitHook` is the agent's way out: the update
// service's exit task, or the shell's exit with code 0 at once when no update service runs.
//
// Lives on: any thread; the exit hook spawns its task on the runtime.
#pragma once

#include <filesystem>
#include <memory>

#include "qv/async/runtime.hpp"
#include "server_state/services/state_service.hpp"
#include "shell/managed_state.hpp"
#include "shell/quit_ports.hpp"
#include "updates/services/capture_port.hpp"
#include "updates/services/self_install.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::main {

class RegisteredCapturePort final : public updates::CapturePort {
 public:
  explicit RegisteredCapturePort(shell::ManagedState& managed) : managed_(&managed) {}
  boost::asio::awaitable<updates::StoppedCapture> stop() override;
  boost::asio::awaitable<void> start(capture::StartCaptureRequest request) override;

 private:
  shell::ManagedState* managed_;  // the Agent's; outlives the runtime's tasks
};

class InstalledAgent final : public updates::SelfInstall {
 public:
  // `program`: the running program (/proc/self/exe); `restart` outlives the agent's tasks.
  InstalledAgent(std::filesystem::path program, shell::AppRestart& restart)
      : program_(std::move(program)), restart_(restart) {}
  std::expected<void, updates_core::SelfUpdateError> find() override;
  std::expected<std::filesystem::path, updates_core::SelfUpdateError> install_package(std::string_view package,
                                                                                     std::string_view version) override;
  void restart(std::filesystem::path executable) override { restart_.request_restart(std::move(executable)); }

 private:
  const std::filesystem::path program_;
  shell::AppRestart& restart_;
};

class UpdatePolicyListener final : public server_state::StateListener {
 public:
  explicit UpdatePolicyListener(std::shared_ptr<updates::UpdateService> service) : service_(std::move(service)) {}
  void on_state(const server_state::AgentState& state, std::int64_t now_ms) override;
  void on_unchanged(std::int64_t now_ms) override;

 private:
  std::shared_ptr<updates::UpdateService> service_;
};

class UpdatesExitHook final : public shell::ExitHook {
 public:
  UpdatesExitHook(async::Runtime& runtime, shell::ManagedState& managed, shell::AppExit& exit)
      : runtime_(runtime), managed_(managed), exit_(exit) {}
  void spawn_exit_task() override;

 private:
  async::Runtime& runtime_;
  shell::ManagedState& managed_;
  shell::AppExit& exit_;
};

}  // namespace qv::app::main
