// tests/e2e/agent_process.hpp - the real quorvane-agent as a child process of a test.
//
// `AgentProcess::start` runs the program with the given arguments and an environment made of
// this process's one without any display variable, plus the given variables, in a process group
// of its own, which the programs it starts (the Chrome it drives) join. `wait_exit` waits for the
// child with a deadline; a child still running when the object goes away is killed with its group.
// `agent_program` names the program to run: $QV_AGENT_PROGRAM, else "quorvane-agent" on PATH.
// `wait_for_file` waits (inotify, no polling) until a file appears in its folder.
//
// Lives on: the test's thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::app::main::e2e {

class AgentProcess {
 public:
  static AgentProcess start(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env);
  AgentProcess(AgentProcess&& other) noexcept : pid_(other.pid_), group_(other.group_) {
    other.pid_ = -1;
    other.group_ = -1;
  }
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;
  ~AgentProcess();

  // The exit status, or nothing when the child did not end in time (or was killed by a signal).
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds deadline);
  // Sends `number` to the agent alone.
  void send_signal(int number) const;
  // Kills the agent and every program of its group with SIGKILL, then reaps the agent.
  void kill_group();
  // True while a process of the group still runs (the agent, or a program it left behind).
  [[nodiscard]] bool group_alive() const;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  explicit AgentProcess(pid_t pid) : pid_(pid), group_(pid) {}
  pid_t pid_ = -1;
  pid_t group_ = -1;
};

// $QV_AGENT_PROGRAM (set by the test command to the agent just built), else "quorvane-agent".
[[nodiscard]] std::filesystem::path agent_program();

[[nodiscard]] bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds deadline);

// Waits until `check()` holds, looking again after every change inside `folder`.
[[nodiscard]] bool wait_in_folder(const std::filesystem::path& folder, const std::function<bool()>& check,
                                  std::chrono::milliseconds deadline);

}  // namespace qv::app::main::e2e
