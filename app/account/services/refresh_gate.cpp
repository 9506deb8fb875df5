// account/services/refresh_gate.cpp - one renewal per interval, whichever thread asks.
#include "account/services/refresh_gate.hpp"

namespace qv::app::account {

bool RefreshGate::try_pass() {
  const std::int64_t now = clock_.mono_ms();
  std::int64_t last = last_mono_ms_.load();
  while (last == std::numeric_limits<std::int64_t>::min() || now - last >= interval_ms_) {
    if (last_mono_ms_.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

}  // namespace qv::app::account
