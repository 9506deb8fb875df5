// shell/deeplink/account_refresh.hpp - the session refresh an account link asks for.
//
// A "cuenta" link opened while the user is signed in forces one session refresh, so the account
// screen shows fresh data; any other route or session state does nothing. A failure logs
// "deeplink.refresh_failed" {error}. Links can be opened by any program on the machine, so the
// forced refreshes are limited: at most one per 30 s (monotonic time); a link within that time
// still opens the screen but refreshes nothing.
//
// Lives on: the gate on any thread (an atomic compare); the task on the runtime.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "shell/deeplink/deep_link.hpp"

namespace qv::app::shell {

inline constexpr std::int64_t kDeepLinkRefreshIntervalMs = 30'000;

// The session as the account refresh sees it.
class SessionRefreshPort {
 public:
  virtual ~SessionRefreshPort() = default;
  [[nodiscard]] virtual bool authenticated() = 0;
  // One forced refresh of the session; the error is its text.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, std::string>> force_refresh() = 0;
};

class RefreshGate {
 public:
  explicit RefreshGate(const async::Clock& clock, std::int64_t interval_ms = kDeepLinkRefreshIntervalMs)
      : clock_(clock), interval_ms_(interval_ms) {}

  // True (and the time is taken) when no refresh was let through in the last interval.
  [[nodiscard]] bool try_pass();

 private:
  const async::Clock& clock_;
  std::int64_t interval_ms_;
  std::atomic<std::int64_t> last_mono_ms_{std::numeric_limits<std::int64_t>::min()};
};

// The deep-link account refresh task.
[[nodiscard]] boost::asio::awaitable<void> deeplink_account_refresh(Route route, SessionRefreshPort& session,
                                                                    RefreshGate& gate);

}  // namespace qv::app::shell
