// tests/e2e/driven_shell.hpp - running a GtkShell on the main thread while a test drives it.
//
// The e2e tests run the shell the way the agent does: `run` holds the process's main thread and a
// second thread (the driver) makes the back end's calls and waits for outcomes, each wait bounded
// by kPatience so that a missing outcome fails the test instead of hanging it.
//
// Lives on: the test's main thread (run_driven) and the driver thread it starts.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "qv/shell/gtk_shell.hpp"

namespace qv::shell::e2e {

inline constexpr std::chrono::seconds kPatience{30};
// The main window's title in these tests, unlike any other window GTK makes.
inline constexpr const char* kTitle = "Quorvane e2e";

// One value handed from the main thread to the driver.
template <class T>
class Awaited {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    if (!done_) {
      done_ = true;
      promise_.set_value(std::move(value));
    }
  }
  // The value, or nothing when it did not come in time.
  std::optional<T> wait() {
    if (future_.wait_for(kPatience) != std::future_status::ready) {
      return std::nullopt;
    }
    return future_.get();
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  std::promise<T> promise_;
  std::future<T> future_ = promise_.get_future();
};

// Window "main" 1280 x 800 (at least 800 x 640) titled kTitle, the test page and its policy, and
// an identifier of its own for `name`.
[[nodiscard]] ShellConfig e2e_config(const std::string& name);

// Runs `shell` here; after `setup`, `driver` runs on a thread of its own and its end asks the
// shell to exit. Gives run's exit code (-1 when run failed, which also fails the test).
int run_driven(GtkShell& shell, std::function<void()> driver, SetupStep setup = {});

// Two trips through the main loop: work posted before has run and GDK has sent it to X.
void settle(ShellHost& shell);

// <build>/test-artifacts, from QV_SHELL_E2E_ARTIFACTS; created if missing.
[[nodiscard]] std::filesystem::path artifacts_folder();

}  // namespace qv::shell::e2e
