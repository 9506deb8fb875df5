// qv/shell/run_event.hpp - the life-cycle events the shell reports to the application.
//
// `Ready` comes once, after the setup step has returned. `ExitRequested` comes for every request
// to quit: one without an exit code (the desktop or a predefined quit item asked) can be
// prevented by the handler, one with a code (the application's own quit, a restart) cannot.
// `Exit` comes once, on the main thread, just before the main loop ends.
//
// Lives on: the shell's main thread (handed to the run-event handler by reference).
#pragma once

#include <cstdint>
#include <optional>

namespace qv::shell {

enum class RunEventKind : std::uint8_t { Ready, ExitRequested, Exit };

class RunEvent {
 public:
  [[nodiscard]] static RunEvent ready() { return RunEvent(RunEventKind::Ready, std::nullopt); }
  [[nodiscard]] static RunEvent exit_requested(std::optional<int> code) {
    return RunEvent(RunEventKind::ExitRequested, code);
  }
  [[nodiscard]] static RunEvent exit(int code) { return RunEvent(RunEventKind::Exit, code); }

  [[nodiscard]] RunEventKind kind() const noexcept { return kind_; }
  // The requested exit code (ExitRequested), or the code the process ends with (Exit).
  [[nodiscard]] std::optional<int> exit_code() const noexcept { return code_; }

  // Keeps the application running. Only an exit request without a code can be prevented;
  // returns whether this one now is.
  bool prevent_exit() noexcept {
    if (kind_ == RunEventKind::ExitRequested && !code_) {
      prevented_ = true;
    }
    return prevented_;
  }
  [[nodiscard]] bool exit_prevented() const noexcept { return prevented_; }

 private:
  RunEvent(RunEventKind kind, std::optional<int> code) : kind_(kind), code_(code) {}

  RunEventKind kind_;
  std::optional<int> code_;
  bool prevented_ = false;
};

}  // namespace qv::shell
