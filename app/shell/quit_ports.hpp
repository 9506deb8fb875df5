// shell/quit_ports.hpp - the way out of the application: the shell's exit and restart, the update
// exit hook and the rules editor's quit guard.
//
// Quitting from the tray goes through the guard, which may defer the quit while the rules editor
// holds unsaved changes; `app_quit_now` goes straight to the exit hook, which lets the update
// service finish its work on quit before it asks the shell to exit with code 0.
//
// Lives on: the callers' threads; implementations start their work and return at once.
#pragma once

#include <filesystem>

namespace qv::app::shell {

// The desktop shell's exit request.
class AppExit {
 public:
  virtual ~AppExit() = default;
  virtual void request_exit(int code) = 0;
};

// The desktop shell's restart into a newly installed program. The loop ends through the exit path
// (voice, live profiles, capture); the agent then shuts down, its database writer running every
// queued write before it stops; the database's write-ahead log is copied into the main file and
// truncated (WARN "update.wal_checkpoint_failed" {error} when that fails, and the restart goes
// on); and `executable` replaces the process, with the same arguments and no inherited
// descriptor. When that exec fails, the installation's current link names the running version
// again, the failure is logged as the update's `server` failure, and the running program starts
// again instead.
class AppRestart {
 public:
  virtual ~AppRestart() = default;
  // Returns at once; the process is replaced once the shell's loop has ended.
  virtual void request_restart(std::filesystem::path executable) = 0;
};

// The update service's exit path: starts the exit task and returns at once.
class ExitHook {
 public:
  virtual ~ExitHook() = default;
  virtual void spawn_exit_task() = 0;
};

// The rules editor's guard: either defers the quit (it shows the main window and asks the UI)
// or goes on to the exit hook.
class QuitGuard {
 public:
  virtual ~QuitGuard() = default;
  virtual void on_quit_requested() = 0;
};

}  // namespace qv::app::shell
