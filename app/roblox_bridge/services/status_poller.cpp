// roblox_bridge/services/status_poller.cpp - the 30 s refresh of the shown mailbox view.
#include "roblox_bridge/services/status_poller.hpp"

#include <utility>

namespace qv::app::roblox_bridge {

void VisibilityWatch::set(bool visible) {
  {
    std::lock_guard lock(mutex_);
    visible_ = visible;
  }
  changes_.notify();
}

bool VisibilityWatch::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

boost::asio::awaitable<void> status_poller(PollerParts parts) {
  VisibilityWatch& watch = *parts.visibility;
  for (;;) {
    while (!watch.visible()) co_await watch.changes().wait();
    std::int64_t next_tick_ms = parts.clock->mono_ms();
    for (;;) {
      const bool changed = co_await watch.changes().wait_until(*parts.clock, next_tick_ms);
      if (changed) {
        if (!watch.visible()) break;
        continue;
      }
      next_tick_ms = parts.clock->mono_ms() + parts.period_ms;
      const BridgeView view = co_await parts.service->refresh_view();
      if (parts.emit) parts.emit(view);
    }
  }
}

}  // namespace qv::app::roblox_bridge
