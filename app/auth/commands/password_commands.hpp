// auth/commands/password_commands.hpp - registration, password change and forgotten password.
//
// "auth_register" checks e-mail, password (10 to 128 characters) and the accepted terms per
// field, registers without a token (with the UI language, "es" when none is set), establishes the
// new session and runs `on_login`; like a login it either takes effect or changes nothing.
// "auth_change_password" checks both passwords by key, sends the change through the
// authenticated-request wrapper, installs the session the cloud returns (same logged_in_at_ms,
// new tokens; `PasswordChangeRequired` becomes `Authenticated`) and starts the control channel's
// restart in the background. "auth_forgot_password" checks the e-mail, asks the cloud to start
// the recovery and answers null whatever body comes back.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError "COMMON_VALIDATION_FAILED" (one field, or a translation key), the cloud's
// code, "NETWORK", "AUTH_TOKEN_INVALID" (no session), "COMMON_INTERNAL" (local failures).
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "auth/session_state.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::auth {

struct RegisterArgs {
  std::string email;
  std::string password;
  bool accept_terms = false;
};

constexpr auto json_shape(std::type_identity<RegisterArgs>) {
  return json::record<RegisterArgs>("RegisterArgs", json::field("email", &RegisterArgs::email),
                                    json::field("password", &RegisterArgs::password),
                                    json::field("acceptTerms", &RegisterArgs::accept_terms));
}

struct ChangePasswordArgs {
  std::string current_password;
  std::string new_password;
};

constexpr auto json_shape(std::type_identity<ChangePasswordArgs>) {
  return json::record<ChangePasswordArgs>("ChangePasswordArgs",
                                          json::field("currentPassword", &ChangePasswordArgs::current_password),
                                          json::field("newPassword", &ChangePasswordArgs::new_password));
}

struct ForgotPasswordArgs {
  std::string email;
};

constexpr auto json_shape(std::type_identity<ForgotPasswordArgs>) {
  return json::record<ForgotPasswordArgs>("ForgotPasswordArgs", json::field("email", &ForgotPasswordArgs::email));
}

[[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::CommandError>> auth_register(
    RegisterArgs args, AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::CommandError>> auth_change_password(
    ChangePasswordArgs args, AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> auth_forgot_password(
    ForgotPasswordArgs args, AuthService service);

}  // namespace qv::app::auth
