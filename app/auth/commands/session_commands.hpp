// auth/commands/session_commands.hpp - the UI commands that start, end and report the session.
//
// "auth_login" checks the e-mail (trimmed, lower case: not empty, at most 254 characters, an
// "@" after the first character with a "." after it) and the password (not empty, at most 128
// characters, never trimmed), sends the login without a token, establishes the session and runs
// the `on_login` hook. A login either takes effect and answers the new state, or changes nothing
// and answers the error. "auth_logout" stops capture, tells the cloud when a session is published
// (a failure there is only logged), clears the local session, runs `on_logout` and answers the
// state. "auth_refresh_session" renews at once; "auth_session" answers the published state.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError "COMMON_VALIDATION_FAILED" (with the translation key), the cloud's code,
// "NETWORK", "AUTH_TOKEN_INVALID" (no session), "COMMON_INTERNAL" (local failures).
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "auth/session_state.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::auth {

struct LoginArgs {
  std::string email;
  std::string password;
};

constexpr auto json_shape(std::type_identity<LoginArgs>) {
  return json::record<LoginArgs>("LoginArgs", json::field("email", &LoginArgs::email),
                                 json::field("password", &LoginArgs::password));
}

[[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::CommandError>> auth_login(
    LoginArgs args, AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::CommandError>> auth_logout(
    AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<SessionState, platform::CommandError>> auth_refresh_session(
    AuthService service);

[[nodiscard]] std::expected<SessionState, platform::CommandError> auth_session(const AuthService& service);

}  // namespace qv::app::auth
