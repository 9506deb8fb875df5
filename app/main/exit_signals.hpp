// main/exit_signals.hpp - SIGTERM and SIGINT end the agent through its usual exit.
//
// A desktop logout, `kill` or Ctrl+C in a terminal goes straight to the exit hook, as
// `app_quit_now` does: the live services stop in their order at exit (the capture within its
// bound), and once the loop has ended the store's writer finishes every queued write before the
// process ends. The rules editor's quit guard is not asked: nobody may be there to answer it, and
// the system ends the agent by force if it stays. Each signal is logged "agent.signal" {signal:
// "SIGTERM" | "SIGINT"}; when the rules editor held unsaved changes, "agent.unsaved_dropped"
// {signal} follows. The signals are caught from the task's start until the runtime stops.
//
// Lives on: a task of the runtime; the exit hook and `unsaved` are called from it.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "shell/quit_ports.hpp"

namespace qv::app::main {

// `unsaved` tells whether the rules editor holds unsaved changes.
[[nodiscard]] boost::asio::awaitable<void> exit_signals_task(shell::ExitHook& exit_hook, std::function<bool()> unsaved);

}  // namespace qv::app::main
