// account/services/account_refresh.cpp - renew the session when the account page is opened by link.
#include "account/services/account_refresh.hpp"

#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::account {

namespace {

constexpr log::Target kLog{"deeplink"};
constexpr std::uint16_t kFirstServerErrorStatus = 500;

}  // namespace

bool is_transport_failure(const platform::AuthError& error) noexcept {
  const auto* failed = std::get_if<platform::AuthError::Api>(&error.value);
  if (failed == nullptr) return false;
  if (failed->error.network_failure() != nullptr) return true;
  return failed->error.api()->status >= kFirstServerErrorStatus;
}

boost::asio::awaitable<void> run_account_refresh(std::string route, auth::TokenManager tokens, RefreshGate& gate) {
  if (route != kAccountRoute) co_return;
  const auth::SessionState state = tokens.session_state();
  if (!std::holds_alternative<auth::SessionState::Authenticated>(state.value)) co_return;
  if (!gate.try_pass()) co_return;

  auto renewed = co_await tokens.refresh();
  if (!renewed) kLog.warn("deeplink.refresh_failed", {{"transport", is_transport_failure(renewed.error())}});
}

}  // namespace qv::app::account
