// auth/session_keeper.cpp - the keeper's tick: renew when due, choose the next delay.
#include "auth/session_keeper.hpp"

#include <variant>

#include "auth/error_text.hpp"
#include "qv/log/log.hpp"

namespace qv::app::auth {

namespace {

// Runs an endless loop that sleeps, asks the token manager to renew a token close to its expiry,
// and picks the next delay from the outcome. Ticks without a published session skip the request,
// so the loop takes up work again after a later login.
constexpr log::Target kLog{"auth"};

using platform::AuthError;

// Only cloud failures can qualify: a 503 is retried after 15 s, while a 429 or a local failure
// waits the usual 60 s.
bool is_transient(const AuthError& error) {
  const auto* failed = std::get_if<AuthError::Api>(&error.value);
  if (failed == nullptr) return false;
  if (failed->error.network_failure() != nullptr) return true;
  return failed->error.api()->status >= 500;
}

}  // namespace

boost::asio::awaitable<void> session_keeper_loop(AuthService service) {
  const TokenManager& tokens = service.tokens;
  async::Clock& clock = tokens.clock();
  std::int64_t previous_ms = clock.now_ms();
  std::int64_t delay_s = 0;
  for (;;) {
    co_await clock.sleep_for(delay_s * 1000);
    // Reset on each tick, so the initial zero and the short retry delay last for one sleep only.
    delay_s = kKeeperPeriodS;
    const std::int64_t now_ms = clock.now_ms();
    // A usual tick moves the wall clock by about 60000 ms, half the limit; ten minutes asleep add
    // 600000 ms and pass it.
    const bool resumed = now_ms - previous_ms > kWakeGapMs;
    previous_ms = now_ms;
    if (!tokens.session_state().published()) continue;
    if (resumed) kLog.info("auth.keeper.resumed");

    auto renewed = co_await tokens.refresh_if_expiring(kKeeperMarginS);
    if (renewed) {
      if (*renewed) kLog.info("auth.keeper.refreshed", {{"resumed", resumed}});
      continue;
    }
    const AuthError& error = renewed.error();
    if (std::holds_alternative<AuthError::NotLoggedIn>(error.value)) {
      co_await tokens.clear(kNoReason);
    } else if (std::holds_alternative<AuthError::SessionEnded>(error.value)) {
      kLog.info("auth.keeper.session_ended", {{"error", error_text(error)}});
    } else {
      delay_s = is_transient(error) ? kKeeperRetryS : kKeeperPeriodS;
      kLog.warn("auth.keeper.deferred", {{"error", error_text(error)}, {"retry_in_s", delay_s}});
    }
  }
}

}  // namespace qv::app::auth
