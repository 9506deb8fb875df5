// qv/tiktok_capture/browser/chrome_process.hpp - the Chrome child process: started, watched, killed.
//
// `ChromeProcess::spawn` starts the executable with an argument vector (never through a shell),
// standard input, output and error on the null device and no other descriptor of the agent's
// inherited, in a process group of its own so that a kill reaches Chrome's helper processes too.
// The child is sent SIGTERM when the thread that spawned it ends (PR_SET_PDEATHSIG), so a killed
// agent takes its Chrome along: spawn only from a thread that lives as long as the child should,
// as the runtime's workers do. `spawn` returns once the child has run exec, or with exec's error.
// A handle that still owns a running child kills and reaps it when it is destroyed. `try_wait`
// never blocks.
//
// Lives on: the task that owns the browser (not shared).
// Errors: spawn and kill return the system's error text.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::tiktok_capture {

struct ExitStatus {
  int code = 0;    // the exit code when the process exited
  int signal = 0;  // the signal that ended it, 0 when it exited

  [[nodiscard]] bool success() const noexcept { return signal == 0 && code == 0; }
  // "código de salida 1", "señal 9".
  [[nodiscard]] std::string text() const;
};

class ChromeProcess {
 public:
  [[nodiscard]] static std::expected<ChromeProcess, std::string> spawn(const std::filesystem::path& program,
                                                                       const std::vector<std::string>& arguments);

  ChromeProcess(ChromeProcess&& other) noexcept;
  ChromeProcess& operator=(ChromeProcess&& other) noexcept;
  ChromeProcess(const ChromeProcess&) = delete;
  ChromeProcess& operator=(const ChromeProcess&) = delete;
  ~ChromeProcess();

  // How the process ended once it has; nothing while it runs.
  [[nodiscard]] std::optional<ExitStatus> try_wait();
  // SIGKILL to the process group and reap the child; nothing to do once it was reaped.
  [[nodiscard]] std::expected<void, std::string> kill();

  [[nodiscard]] int pid() const noexcept { return pid_; }

 private:
  explicit ChromeProcess(int pid) : pid_(pid) {}

  int pid_ = -1;
  std::optional<ExitStatus> exit_;
};

}  // namespace qv::tiktok_capture
