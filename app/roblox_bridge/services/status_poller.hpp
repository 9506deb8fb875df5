// roblox_bridge/services/status_poller.hpp - refreshes the mailbox view while the UI shows it.
//
// `VisibilityWatch` holds whether the view is shown; every `set` signals a change, even to the
// same value. `status_poller` waits until the view is shown, then refreshes at once and every
// `period_ms` after each refresh began, handing each view to `emit`; a change to hidden stops the
// refreshes until it is shown again, and a repeated "shown" changes nothing. The task runs until
// it is cancelled through its handle.
//
// Lives on: the poller's task; the watch any thread (its mutex guards the value only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "roblox_bridge/services/view_service.hpp"

namespace qv::app::roblox_bridge {

inline constexpr std::int64_t kViewPollPeriodMs = 30'000;

class VisibilityWatch {
 public:
  void set(bool visible);
  [[nodiscard]] bool visible() const;
  // Raised by every `set`; one permit is kept while nobody waits.
  [[nodiscard]] async::Notify& changes() { return changes_; }

 private:
  mutable std::mutex mutex_;  // guards visible_ for the read or write
  bool visible_ = false;
  async::Notify changes_;
};

struct PollerParts {
  std::shared_ptr<ViewService> service;
  std::shared_ptr<VisibilityWatch> visibility;
  async::Clock* clock = nullptr;
  std::int64_t period_ms = kViewPollPeriodMs;
  std::function<void(const BridgeView&)> emit;
};

[[nodiscard]] boost::asio::awaitable<void> status_poller(PollerParts parts);

}  // namespace qv::app::roblox_bridge
