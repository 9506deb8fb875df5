// shell/deeplink/account_refresh.cpp - the limited forced refresh of an account link.
#include "shell/deeplink/account_refresh.hpp"

#include "qv/log/log.hpp"

namespace qv::app::shell {
namespace {
// Refreshes the session after an account link, at most once per gate interval.
constexpr log::Target kLog{"shell.deeplink"};
}  // namespace

bool RefreshGate::try_pass() {
  const std::int64_t now = clock_.mono_ms();
  std::int64_t last = last_mono_ms_.load();
  // The minimum value means that nothing has passed yet; it is tested first because subtracting it
  // could overflow. A failed exchange reloads `last`, so a thread that loses the race checks the
  // interval again.
  while (last == std::numeric_limits<std::int64_t>::min() || now - last >= interval_ms_) {
    if (last_mono_ms_.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

boost::asio::awaitable<void> deeplink_account_refresh(Route route, SessionRefreshPort& session, RefreshGate& gate) {
  if (route != Route::Cuenta || !session.authenticated()) co_return;
  // Asked last, so that other routes and signed-out sessions do not use up the interval; a failed
  // refresh does.
  if (!gate.try_pass()) co_return;
  std::expected<void, std::string> refreshed = co_await session.force_refresh();
  if (!refreshed) kLog.warn("deeplink.refresh_failed", {{"error", refreshed.error()}});
}

}  // namespace qv::app::shell
