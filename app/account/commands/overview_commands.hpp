// account/commands/overview_commands.hpp - the account screen's overview of the signed-in user.
//
// `account_overview` asks the cloud for the current user ("/v1/auth/me") and the feature flags
// at the same time, both through the authenticated-request wrapper, and answers
// {"user_id","email","email_verified","roles","observer_mode"} in that order. It alone raises
// and clears the problem "email_not_verified": raised when a call is refused with the code
// "AUTH_EMAIL_NOT_VERIFIED", cleared whenever both calls succeed, left alone on any other failure.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError from `command_error_from_auth` ("AUTH_EMAIL_NOT_VERIFIED", "NETWORK",
// "AUTH_TOKEN_INVALID", "COMMON_INTERNAL" for an answer without body, ...).
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::account {

struct AccountOverview {
  std::string user_id;
  std::string email;
  bool email_verified = false;
  std::vector<std::string> roles;
  bool observer_mode = false;

  friend bool operator==(const AccountOverview&, const AccountOverview&) = default;
};

constexpr auto json_shape(std::type_identity<AccountOverview>) {
  return json::record<AccountOverview>("AccountOverview", json::field("user_id", &AccountOverview::user_id),
                                       json::field("email", &AccountOverview::email),
                                       json::field("email_verified", &AccountOverview::email_verified),
                                       json::field("roles", &AccountOverview::roles),
                                       json::field("observer_mode", &AccountOverview::observer_mode));
}

[[nodiscard]] boost::asio::awaitable<std::expected<AccountOverview, platform::CommandError>> account_overview(
    auth::AuthService service);

}  // namespace qv::app::account
