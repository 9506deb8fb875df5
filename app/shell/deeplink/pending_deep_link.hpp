// shell/deeplink/pending_deep_link.hpp - the last accepted route, kept until the UI takes it.
//
// Empty at start; each accepted link replaces what is pending; `take` empties it. Never stored
// on disk: a route pending at exit is lost.
//
// Lives on: any thread; the mutex is held only to swap the value.
#pragma once

#include <mutex>
#include <optional>

#include "shell/deeplink/deep_link.hpp"

namespace qv::app::shell {

class PendingDeepLink {
 public:
  void store(Route route) {
    std::lock_guard lock(mutex_);
    route_ = route;
  }
  [[nodiscard]] std::optional<Route> take() {
    std::lock_guard lock(mutex_);
    std::optional<Route> route = route_;
    route_.reset();
    return route;
  }

 private:
  std::mutex mutex_;  // guards route_ for one swap
  std::optional<Route> route_;
};

}  // namespace qv::app::shell
