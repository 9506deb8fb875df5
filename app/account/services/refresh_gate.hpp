// account/services/refresh_gate.hpp - the limit on session renewals that account links force.
//
// Links can be opened by any program on the machine, so the renewals they force are limited: at
// most one per 30 s of monotonic time. A link within that time still opens the account screen but
// renews nothing.
//
// Lives on: any thread (an atomic compare); the clock must outlive the gate.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "qv/async/clock.hpp"

namespace qv::app::account {

inline constexpr std::int64_t kDeepLinkRefreshIntervalMs = 30'000;

class RefreshGate {
 public:
  explicit RefreshGate(const async::Clock& clock, std::int64_t interval_ms = kDeepLinkRefreshIntervalMs)
      : clock_(clock), interval_ms_(interval_ms) {}

  // True (and the time is taken) when no renewal was let through in the last interval.
  [[nodiscard]] bool try_pass();

 private:
  const async::Clock& clock_;
  std::int64_t interval_ms_;
  std::atomic<std::int64_t> last_mono_ms_{std::numeric_limits<std::int64_t>::min()};
};

}  // namespace qv::app::account
