// auth/commands/password_commands.cpp - creating an account and managing its password.
#include "auth/commands/password_commands.hpp"

#include <utility>

#include "auth/auth_api.hpp"
#include "auth/authed_request.hpp"
#include "auth/validation.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/errors/conversions.hpp"
#include "platform/ui_language.hpp"
#include "qv/log/log.hpp"

namespace qv::app::auth {

namespace {

// Checks the arguments locally, sends one cloud request and turns every failure into a
// CommandError through `auth_failed`. Registration and password change both get a session back and
// install it through `establish_session` under the token lock, which is released before any hook
// runs. They differ in the start time they record and in what they ask for when the session row
// fails. The forgotten-password request leaves the session alone.
constexpr log::Target kLog{"auth"};

using platform::AuthError;
using platform::CommandError;

// Stops at the first failure, in the order e-mail, password, terms, so one error is reported at a
// time. The e-mail is the normalised text passed in; `args.email` is not read here.
std::expected<void, AuthError> check_registration(const std::string& email, const RegisterArgs& args) {
  if (auto checked = validate_register_email(email); !checked) return checked;
  if (auto checked = validate_register_password(args.password); !checked) return checked;
  if (!args.accept_terms) return std::unexpected(AuthError{AuthError::Field{"accept_terms", "required", std::nullopt}});
  return {};
}

// The current password only has to be non-empty and within the maximum. One shorter than the
// minimum for new passwords can therefore still be replaced.
std::expected<void, AuthError> check_password_change(const ChangePasswordArgs& args) {
  if (auto checked = validate_length(args.current_password, 1, kMaxPasswordLength); !checked) return checked;
  return validate_length(args.new_password, kMinNewPasswordLength, kMaxPasswordLength);
}

}  // namespace

boost::asio::awaitable<std::expected<SessionState, CommandError>> auth_register(RegisterArgs args,
                                                                                AuthService service) {
  std::string email = normalize_email(args.email);
  // The checks read `args.password`, so they must come before it is moved into the request.
  if (auto checked = check_registration(email, args); !checked) co_return platform::auth_failed(std::move(checked.error()));

  RegisterRequest request{std::move(email), std::move(args.password), platform::current_ui_language()};
  auto answer = co_await send_register(service.api, std::move(request));
  if (!answer) co_return platform::auth_failed(AuthError{AuthError::Api{std::move(answer.error())}});
  // The answer has two layers: the outer one tells whether the call failed, the inner one whether
  // a body came. Both must be tested before the double dereference below.
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{"registro sin cuerpo"}});

  // Declared outside the block so that the result outlives the lock. The NotLoggedIn value is only
  // a placeholder, overwritten before it is read.
  std::expected<SessionState, AuthError> established = std::unexpected(AuthError{AuthError::NotLoggedIn{}});
  {
    TokenLock held = co_await service.tokens.lock();
    established = co_await service.tokens.establish_session(held, std::move(**answer),
                                                            service.tokens.clock().now_ms(), OnRowFailure::RollBack);
  }
  if (!established) co_return platform::auth_failed(std::move(established.error()));

  kLog.info("auth.register.succeeded", {{"user_id", established->summary()->user_id}});
  co_await service.hooks->on_login();
  co_return std::move(*established);
}

boost::asio::awaitable<std::expected<SessionState, CommandError>> auth_change_password(ChangePasswordArgs args,
                                                                                       AuthService service) {
  if (auto checked = check_password_change(args); !checked) co_return platform::auth_failed(std::move(checked.error()));

  const SessionState before = service.tokens.session_state();
  // The start time is taken before the request and carried into the new session. A session begun
  // at 1000 whose password changes at 5000 keeps 1000; the clock is used only when no summary is
  // published.
  const std::int64_t logged_in_at_ms =
      before.summary() != nullptr ? before.summary()->logged_in_at_ms : service.tokens.clock().now_ms();

  platform::http::ApiClient api = service.api;
  // `args` is captured by reference, which holds because this coroutine's frame outlives the
  // awaited request. Each run copies both passwords, so a second run after a renewal still has
  // them.
  auto send_change = [api, &args](std::string token) {
    platform::cloud::ChangePasswordRequest request{args.current_password, args.new_password};
    return platform::cloud::change_password(api, std::move(token), std::move(request));
  };
  auto answer = co_await authed_request(service.tokens, std::move(send_change));
  if (!answer) co_return platform::auth_failed(std::move(answer.error()));
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{"cambio de contraseña sin cuerpo"}});

  std::expected<SessionState, AuthError> established = std::unexpected(AuthError{AuthError::NotLoggedIn{}});
  {
    TokenLock held = co_await service.tokens.lock();
    // The cloud has already accepted the new password here, so the call asks for KeepTokens where
    // registration asks for RollBack.
    established = co_await service.tokens.establish_session(held, std::move(**answer), logged_in_at_ms,
                                                            OnRowFailure::KeepTokens);
  }
  if (!established) co_return platform::auth_failed(std::move(established.error()));

  kLog.info("auth.password.changed", {{"user_id", established->summary()->user_id}});
  service.hooks->restart_control();
  co_return std::move(*established);
}

boost::asio::awaitable<std::expected<json::Value, CommandError>> auth_forgot_password(ForgotPasswordArgs args,
                                                                                      AuthService service) {
  std::string email = normalize_email(args.email);
  if (auto checked = validate_register_email(email); !checked) co_return platform::auth_failed(std::move(checked.error()));

  ForgotPasswordRequest request{std::move(email)};
  auto answer = co_await send_forgot_password(service.api, std::move(request));
  // Only a failed call is an error. The body is not tested, so an empty answer also counts as
  // success.
  if (!answer) co_return platform::auth_failed(AuthError{AuthError::Api{std::move(answer.error())}});
  kLog.info("auth.forgot.requested");
  co_return json::Value(nullptr);
}

}  // namespace qv::app::auth
