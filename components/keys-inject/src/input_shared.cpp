// qv/keys_inject/input_shared.cpp - releasing held inputs and cancelling the running job.
#include "qv/keys_inject/input_shared.hpp"

#include <ranges>

namespace qv::keys_inject {

// Releases everything held, buttons first and then keys, each newest first, and empties both lists
// even when a post fails. Callers hold the shared lock.
void release_all(HeldInputs& held) {
  for (MouseButton button : held.buttons | std::views::reverse) {
    static_cast<void>(held.backend->post_mouse_button(button, false));
  }
  for (Key key : held.keys | std::views::reverse) {
    static_cast<void>(held.backend->post_key(key, false));
  }
  held.buttons.clear();
  held.keys.clear();
}

void cancel_input(InputShared& shared) {
  // Raised before locking, so a worker that gets the lock next sees the new epoch and posts
  // nothing.
  shared.cancel_epoch.fetch_add(1);
  std::lock_guard lock(shared.mutex);
  release_all(shared.held);
}

}  // namespace qv::keys_inject
