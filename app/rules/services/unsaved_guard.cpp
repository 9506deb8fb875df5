// rules/services/unsaved_guard.cpp - deferring a quit while changes are unsaved.
#include "rules/services/unsaved_guard.hpp"

#include "qv/log/log.hpp"

namespace qv::app::rules {
namespace {

// Chooses between exiting at once and leaving the quit to the UI, which happens when changes are
// unsaved and the event went out.
constexpr log::Target kLog{"agent_lib::rules::unsaved_guard"};

}  // namespace

void guard_quit(const std::atomic<bool>* unsaved, QuitActions& actions) {
  // The null test must come first, as the load dereferences the pointer.
  if (!unsaved || !unsaved->load(std::memory_order_acquire)) {
    actions.spawn_exit_task();
    return;
  }
  kLog.info("rules.quit_deferred");
  actions.show_main_window();
  if (auto sent = actions.emit_quit_requested(); !sent) {
    kLog.warn("rules.quit_event_failed", {{"error", sent.error()}});
    actions.spawn_exit_task();
  }
}

}  // namespace qv::app::rules
