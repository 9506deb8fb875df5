// tests/support/shell_runner.hpp - a HeadlessShell running its main loop on a thread of its own.
//
// The runner's thread constructs the shell (so that thread is the shell's main thread), lets the
// test configure it, runs it and keeps run's result. The constructor returns once the shell has
// reported Ready; the destructor asks it to exit with code 0 and joins.
//
// Lives on: the test's thread; the shell itself lives on the runner's thread.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "qv/shell/headless_shell.hpp"

namespace qv::shell::testing {

struct RunnerOptions {
  ShellConfig config;
  std::function<void(HeadlessShell&)> configure;  // before run: dispatcher, listeners, handlers
  RunEventHandler on_run_event;                   // called before the runner notes Ready
  SetupStep setup;
};

class ShellRunner {
 public:
  explicit ShellRunner(RunnerOptions options);
  ~ShellRunner();

  [[nodiscard]] HeadlessShell& shell() { return *shell_; }
  // Waits for run to return and gives its result.
  [[nodiscard]] std::expected<int, Error> wait();

 private:
  std::unique_ptr<HeadlessShell> shell_;
  std::promise<void> ready_;
  std::promise<std::expected<int, Error>> done_;
  std::future<std::expected<int, Error>> result_;
  std::thread thread_;
  bool finished_ = false;
};

// A configuration with a unique single-instance identifier per call.
[[nodiscard]] ShellConfig test_config();

}  // namespace qv::shell::testing
