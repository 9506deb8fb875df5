// updates/services/exit.hpp - installing a waiting update at quit, and the hidden start after it.
//
// `run_exit_task` first lets a running install finish: when it went through, the restart it asked
// for ends the agent and the task does nothing more. Otherwise it installs at quit only when the
// phase is "downloaded" for exactly the version of `pending_release` and the auto-update flag,
// read within 5 s (a later answer counts as off, INFO "update.exit_flag_timeout"), is on: it marks
// `relaunch_minimized` before the install and clears the mark again when the install fails. Then,
// unless an install is restarting the agent, it asks for the exit with code 0. Nothing is
// downloaded at quit. `take_relaunch_minimized` reads and clears the mark at the next start.
//
// Lives on: the exit task is a task of its own on the runtime; `take_relaunch_minimized` runs on
// the start-up's task.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "updates/services/update_service.hpp"

namespace qv::app::updates {

inline constexpr std::int64_t kExitFlagBoundMs = 5'000;

// The shell's exit request with an exit code.
using RequestExit = std::function<void(int code)>;

[[nodiscard]] boost::asio::awaitable<void> run_exit_task(std::shared_ptr<UpdateService> service, RequestExit exit);
[[nodiscard]] boost::asio::awaitable<bool> take_relaunch_minimized(UpdateService& service);

}  // namespace qv::app::updates
