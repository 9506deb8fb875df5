// auth/retry_delay.cpp - the fraction turned into the shared back-off's jitter factor.
#include "auth/retry_delay.hpp"

#include <algorithm>
#include <cmath>

#include "qv/async/retry.hpp"

namespace qv::app::auth {

std::int64_t retry_delay(std::uint32_t attempt, double fraction) {
  const double x = std::isnan(fraction) ? 0.5 : std::clamp(fraction, 0.0, 1.0);
  return async::retry_delay_ms(attempt, 1.0 + 0.2 * (2.0 * x - 1.0));
}

}  // namespace qv::app::auth
