// shell/run_events.cpp - the quit guard on exit requests, and the ordered stop at exit.
#include "shell/run_events.hpp"

namespace qv::app::shell {

void on_run_event(qv::shell::RunEvent& event, QuitGuard& quit_guard, ExitSteps& exit_steps) {
  switch (event.kind()) {
    case qv::shell::RunEventKind::ExitRequested:
      if (event.exit_code()) return;
      event.prevent_exit();
      quit_guard.on_quit_requested();
      return;
    case qv::shell::RunEventKind::Exit:
      exit_steps.stop_voice();
      exit_steps.stop_live_profiles();
      exit_steps.shutdown_capture(kCaptureExitBound);
      return;
    case qv::shell::RunEventKind::Ready:
      return;
  }
}

}  // namespace qv::app::shell
