// account/commands/email_commands.hpp - moving the account to a new e-mail address.
//
// `account_change_email` trims and lower-cases the new address, checks it with the registration's
// e-mail rule (field "email") and then the current password (field "current_password"); the first
// failure is answered and nothing is sent. It then PUTs {"new_email","current_password"} to
// "/v1/account/email" and answers the cloud's {"changed","email","email_verified",
// "verification_sent"}. When the address changed the session is renewed, so the published state
// carries the new address; a failed renewal is only logged ("account.email.post_refresh_failed"),
// the change stands.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError "COMMON_VALIDATION_FAILED" (one field error), "ACCOUNT_EMAIL_TAKEN" and the
// cloud's other codes, "NETWORK", "AUTH_TOKEN_INVALID", "COMMON_INTERNAL" (answer without body).
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/cloud/account_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::account {

struct ChangeEmailArgs {
  std::string new_email;
  std::string current_password;
};

constexpr auto json_shape(std::type_identity<ChangeEmailArgs>) {
  return json::record<ChangeEmailArgs>("ChangeEmailArgs", json::field("newEmail", &ChangeEmailArgs::new_email),
                                       json::field("currentPassword", &ChangeEmailArgs::current_password));
}

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::ChangeEmailResult, platform::CommandError>>
account_change_email(ChangeEmailArgs args, auth::AuthService service);

}  // namespace qv::app::account
