// auth/session_keeper.hpp - the task that keeps the access token fresh for the whole process.
//
// Every 60 s (the first tick at once) the keeper renews the access token when a session is
// published and the token is missing or has 120 s or less left. A network error or an answer of
// status 500 or above brings the next tick forward to 15 s; any other failure keeps 60 s; a cloud
// that ended the session, or no refresh token left, leaves the session logged out and the keeper
// idling. The ticks sleep on the monotonic clock; a wall-clock gap above 120 s between two ticks
// means the computer slept, which is logged "auth.keeper.resumed" (the token's age already counts
// the time asleep, see instant.hpp). The keeper never ends on its own; stop it through its task.
//
// Lives on: its own runtime task.
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"

namespace qv::app::auth {

inline constexpr std::int64_t kKeeperPeriodS = 60;
inline constexpr std::int64_t kKeeperRetryS = 15;
inline constexpr std::int64_t kKeeperMarginS = 120;
inline constexpr std::int64_t kWakeGapMs = 120'000;

[[nodiscard]] boost::asio::awaitable<void> session_keeper_loop(AuthService service);

}  // namespace qv::app::auth
