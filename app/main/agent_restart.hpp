// main/agent_restart.hpp - the agent's restart into the program an update installed.
//
// `request_restart` (shell::AppRestart, on any thread) remembers the program and asks the shell
// for a restart exit. Once the shell's loop has ended and the agent has shut down (its runtime
// stopped, its database closed: the writer ran every queued write and stopped), `restart_into`
// runs on the main thread: the database checkpoint (database_checkpoint.hpp), the log lines
// written out, then the exec of the program with the process's arguments. When that exec fails,
// the current link names the running version again, the failure is logged as the update's
// `server` failure (WARN "update.plugin_error" {error}), and the running program is started
// again in the same way; only when that fails too does `restart_into` return, with status 1.
//
// Lives on: `request_restart` any thread; `program` and `restart_into` the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/log/init_logging.hpp"
#include "qv/shell/error.hpp"
#include "qv/shell/shell_host.hpp"
#include "shell/quit_ports.hpp"

namespace qv::app::main {

// Starts a program in this process's place; answers only when it could not (qv::shell::exec_program).
using ExecProgram = std::function<qv::shell::Error(const std::filesystem::path&, const std::vector<std::string>&)>;

class AgentRestart final : public shell::AppRestart {
 public:
  explicit AgentRestart(qv::shell::ShellHost& shell) : shell_(shell) {}
  void request_restart(std::filesystem::path executable) override;
  // The program a restart was asked for, if one was.
  [[nodiscard]] std::optional<std::filesystem::path> program() const;

 private:
  qv::shell::ShellHost& shell_;
  mutable std::mutex mutex_;  // the program is set by an update task and read on the main thread
  std::optional<std::filesystem::path> program_;
};

struct RestartInputs {
  std::filesystem::path database;         // "agent.db", already closed
  std::filesystem::path running_program;  // this process's program (/proc/self/exe)
  std::vector<std::string> arguments;     // the process's arguments, program name first
  std::filesystem::path logs_dir;         // where the log file is, to report a failed exec
  std::optional<log::LogGuard>* log_file; // the agent's log file, if it writes one
  ExecProgram exec;
};

[[nodiscard]] int restart_into(const std::filesystem::path& program, RestartInputs inputs);

}  // namespace qv::app::main
