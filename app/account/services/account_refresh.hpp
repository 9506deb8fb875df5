// account/services/account_refresh.hpp - the session renewal a deep link to the account page starts.
//
// The deep-link router starts `run_account_refresh` for every link it accepts and never awaits it.
// Only the account route "cuenta" does anything, and only while the session is "authenticated":
// the session is then renewed once (the token manager publishes the new state itself), unless the
// gate has let a renewal through within its interval (refresh_gate.hpp). A failed
// renewal is logged as "deeplink.refresh_failed" (warning) with `transport` = true for a network
// failure or an answer of status 500 or above, false otherwise, and then dropped; no retry.
//
// Lives on: one task of the runtime per accepted link; it shares the token manager and keeps nothing;
// the gate must outlive the task.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "account/services/refresh_gate.hpp"
#include "auth/token_manager.hpp"
#include "platform/errors/auth_error.hpp"

namespace qv::app::account {

inline constexpr std::string_view kAccountRoute = "cuenta";

// True for a network failure or a cloud answer with status 500 or above.
[[nodiscard]] bool is_transport_failure(const platform::AuthError& error) noexcept;

[[nodiscard]] boost::asio::awaitable<void> run_account_refresh(std::string route, auth::TokenManager tokens,
                                                               RefreshGate& gate);

}  // namespace qv::app::account
