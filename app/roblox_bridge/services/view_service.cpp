// roblox_bridge/services/view_service.cpp - one fetch into the cache, and the view from it.
#include "roblox_bridge/services/view_service.hpp"

#include <utility>

namespace qv::app::roblox_bridge {

// Awaits one fetch with no lock held, records its outcome under the mutex and answers with
// build_view, which locks again to copy the cache. Between those two locks another refresh may
// record its own outcome, so the view returned can already show that one.
boost::asio::awaitable<BridgeView> ViewService::refresh_view() {
  auto pending = fetch_();
  std::expected<Mailboxes, std::string> fetched = co_await std::move(pending);
  // Read after the fetch, so both times below mark when the answer came, not when it was asked
  // for.
  const std::int64_t now = clock_.now_ms();
  {
    std::lock_guard lock(mutex_);
    if (fetched) {
      cache_.mailboxes = std::move(*fetched);
      cache_.fetched_at_ms = now;
      cache_.failing_since_ms.reset();
      cache_.last_error.reset();
    } else {
      if (!cache_.failing_since_ms) cache_.failing_since_ms = now;
      cache_.last_error = std::move(fetched.error());
    }
  }
  co_return build_view();
}

BridgeView ViewService::build_view() const {
  const std::int64_t now = clock_.now_ms();
  const BridgeStatus status = status_->bridge_status();
  ViewCache cache;
  {
    std::lock_guard lock(mutex_);
    cache = cache_;
  }
  return build_bridge_view(cache, status, now);
}

}  // namespace qv::app::roblox_bridge
