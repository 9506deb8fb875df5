// main/startup_scope.hpp - what every start-up step works with.
//
// Lives on: the shell's main thread during the setup step; the references outlive the process's
// run (they belong to the Agent).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/shell/shell_host.hpp"
#include "shell/app_state.hpp"
#include "shell/launch_options.hpp"
#include "shell/managed_state.hpp"
#include "shell/quit_ports.hpp"

namespace qv::app::main {

struct StartupScope {
  qv::shell::ShellHost& shell;
  async::Runtime& runtime;
  async::Clock& clock;
  shell::ManagedState& managed;
  shell::LaunchOptions options;
  std::shared_ptr<shell::AppState> state;  // set by the core step
  std::vector<std::string> steps;          // the steps run, in order
  // The settings' port listener the core step gives the state; the local API step fills it.
  std::shared_ptr<settings::PortListener> local_api_listener;
  // The restart into a newly installed program, and the running program (/proc/self/exe), whose
  // installation an update replaces.
  shell::AppRestart* restart = nullptr;
  std::filesystem::path executable;
};

}  // namespace qv::app::main
