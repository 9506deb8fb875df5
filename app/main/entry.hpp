// main/entry.hpp - the process entry of quorvane-agent.
//
// Reads the flags, builds the embedded context on its own 8 MiB thread (failure: a message on
// the error stream and status 101), picks the shell (GTK when DISPLAY or WAYLAND_DISPLAY is set
// and GTK can reach it, headless otherwise), composes the agent and runs the shell until the
// agent quits. A setup failure ends the process with "Failed to setup app: <error>" and status 1;
// any other failure to start with "error al iniciar el agente de Quorvane: <error>" and status 1.
// With QV_TEST_BRIDGE_FILE set, a test bridge is started once the setup step has finished.
//
// Lives on: the process's main thread, which becomes the shell's main thread.
#pragma once

#include <string>
#include <vector>

namespace qv::app::main {

[[nodiscard]] int run_application(std::vector<std::string> args);

}  // namespace qv::app::main
