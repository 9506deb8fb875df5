// capture/live_activity.cpp - the flag over a watch channel.
#include "capture/live_activity.hpp"

namespace qv::app::capture {

// Holds one boolean behind a shared pointer: `set` compares and sends under the lock, while `get`
// and `subscribe` go straight to the sender without it.
LiveActivity::LiveActivity() : shared_(std::make_shared<Shared>()) {}

void LiveActivity::set(bool active) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->sender.get() != active) shared_->sender.send(active);
}

bool LiveActivity::get() const { return shared_->sender.get(); }

async::WatchReceiver<bool> LiveActivity::subscribe() const { return shared_->sender.subscribe(); }

}  // namespace qv::app::capture
