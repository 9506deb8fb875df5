// rules/services/unsaved_guard.hpp - the guard every quit request of the shell passes.
//
// While the editor holds unsaved changes, a quit is deferred: "rules.quit_deferred" is logged,
// the main window shown and "rules://quit-requested" emitted so the UI can ask the user (save then
// quit, quit without saving, stay). When that event cannot be emitted nobody can answer, so the
// quit goes on after "rules.quit_event_failed" {error}. With no application state yet, or with
// the flag clear, the exit path runs at once. The guard never waits.
//
// Lives on: the shell's main thread.
#pragma once

#include <atomic>
#include <expected>
#include <string>
#include <string_view>

namespace qv::app::rules {

inline constexpr std::string_view kQuitRequestedEvent = "rules://quit-requested";

// What the guard acts with (the agent implements it over the shell and the exit hook).
class QuitActions {
 public:
  virtual ~QuitActions() = default;
  virtual void show_main_window() = 0;
  // Emits "rules://quit-requested" with a null payload to every window.
  [[nodiscard]] virtual std::expected<void, std::string> emit_quit_requested() = 0;
  virtual void spawn_exit_task() = 0;
};

// `unsaved` is null while the application state is not managed yet.
void guard_quit(const std::atomic<bool>* unsaved, QuitActions& actions);

}  // namespace qv::app::rules
