// main/exit_signals.hpp - SIGTERM and SIGINT end the agent through its usual exit.
//
// A desktop logout, `kill` or Ctrl+C in a terminal asks the shell to quit without a code, as the
// tray's quit item and the desktop do: the quit guard and the exit hook run, the live services
// stop in their order at exit (the capture within its bound), and once the loop has ended the
// store's writer finishes every queued write before the process ends. Each signal is logged
// "agent.signal" {signal: "SIGTERM" | "SIGINT"}. The signals are caught from the task's start
// until the runtime stops.
//
// Lives on: a task of the runtime; the shell takes the request from any thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "qv/shell/shell_host.hpp"

namespace qv::app::main {

[[nodiscard]] boost::asio::awaitable<void> exit_signals_task(qv::shell::ShellHost& shell);

}  // namespace qv::app::main
