// shell/run_events.hpp - what the agent does with the shell's life-cycle events.
//
// An exit request with a code goes through untouched (the agent's own exits and restarts carry
// one). One without a code (the desktop or the predefined quit item) is prevented and handed to
// the rules editor's quit guard, which either keeps the agent running (unsaved rule changes) or
// runs the update exit hook, which ends with an exit that carries a code. When the loop ends
// (`Exit`), the live services stop in this order: voice, live profiles, capture; the capture
// shutdown is awaited for at most 3 s. Other events change nothing.
//
// Lives on: the shell's main thread.
#pragma once

#include <chrono>

#include "qv/shell/run_event.hpp"
#include "shell/quit_ports.hpp"

namespace qv::app::shell {

inline constexpr std::chrono::milliseconds kCaptureExitBound{3000};

// The live services' parts of the exit. Each does nothing when its service is not there.
class ExitSteps {
 public:
  virtual ~ExitSteps() = default;
  // Marks the voice service as stopping and quiets its running runtime.
  virtual void stop_voice() = 0;
  // Tells the live-profile orchestrator to stop, without waiting for it.
  virtual void stop_live_profiles() = 0;
  // Stops a running capture, waiting at most `bound`; on a time-out it logs
  // "capture.exit_stop_timeout" and returns.
  virtual void shutdown_capture(std::chrono::milliseconds bound) = 0;
};

void on_run_event(qv::shell::RunEvent& event, QuitGuard& quit_guard, ExitSteps& exit_steps);

}  // namespace qv::app::shell
