// auth/commands/session_commands.cpp - login, logout, renewal and the current session.
#include "auth/commands/session_commands.hpp"

#include <optional>
#include <utility>

#include "auth/auth_api.hpp"
#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "auth/validation.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/cloud/call.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::auth {

namespace {

// Login checks its input, calls the cloud and establishes a session; logout undoes this in a fixed
// order around the token manager's `clear`. Renewal and the session query hand straight over to
// the token manager, which holds the state they all share. The login and logout hooks run only
// after that state has changed, whereas capture is stopped before it does.
constexpr log::Target kLog{"auth"};

using platform::AuthError;
using platform::CommandError;

}  // namespace

boost::asio::awaitable<std::expected<SessionState, CommandError>> auth_login(LoginArgs args, AuthService service) {
  std::string email = normalize_email(args.email);
  if (auto checked = validate_login_email(email); !checked) co_return platform::auth_failed(std::move(checked.error()));
  // No minimum for new passwords applies here, only 1 to the maximum; whether the password is
  // right is left to the cloud.
  if (auto checked = validate_length(args.password, 1, kMaxPasswordLength); !checked) {
    co_return platform::auth_failed(std::move(checked.error()));
  }

  LoginRequest request{std::move(email), std::move(args.password)};
  auto answer = co_await send_login(service.api, std::move(request));
  if (!answer) co_return platform::auth_failed(AuthError{AuthError::Api{std::move(answer.error())}});
  if (!answer->has_value()) co_return platform::auth_failed(AuthError{AuthError::Local{platform::cloud::no_body_text(kLoginPath)}});

  std::expected<SessionState, AuthError> established = std::unexpected(AuthError{AuthError::NotLoggedIn{}});
  {
    // The lock covers only the installation of the session, not the network call before it or the
    // hook after it.
    TokenLock held = co_await service.tokens.lock();
    established = co_await service.tokens.establish_session(held, std::move(**answer),
                                                            service.tokens.clock().now_ms(), OnRowFailure::RollBack);
  }
  if (!established) co_return platform::auth_failed(std::move(established.error()));

  kLog.info("auth.login.succeeded", {{"user_id", established->summary()->user_id}});
  co_await service.hooks->on_login();
  co_return std::move(*established);
}

boost::asio::awaitable<std::expected<SessionState, CommandError>> auth_logout(AuthService service) {
  co_await service.hooks->stop_capture();

  // This snapshot is kept for the whole function because `summary` points into it; the user id is
  // copied out for the log line after the clear.
  const SessionState before = service.tokens.session_state();
  std::optional<std::string> user_id;
  if (const SessionSummary* summary = before.summary()) {
    user_id = summary->user_id;
    platform::http::ApiClient api = service.api;
    auto tell_cloud = [api](std::string token) { return platform::cloud::logout(api, std::move(token)); };
    // This call needs an access token, so it must run before the local session is cleared. Its
    // failure does not stop the logout.
    auto told = co_await authed_request(service.tokens, std::move(tell_cloud));
    if (!told) kLog.warn("auth.logout.remote_failed", {{"error", error_text(told.error())}});
  }

  // Runs even when no session was published, so logging out twice takes the same local steps.
  co_await service.tokens.clear(kNoReason);
  if (user_id) {
    kLog.info("auth.logout.succeeded", {{"user_id", *user_id}});
  } else {
    kLog.info("auth.logout.succeeded");
  }
  co_await service.hooks->on_logout();
  // Reads the state afresh, since `before` still holds the one from before the clear.
  co_return service.tokens.session_state();
}

boost::asio::awaitable<std::expected<SessionState, CommandError>> auth_refresh_session(AuthService service) {
  auto renewed = co_await service.tokens.refresh();
  if (!renewed) co_return platform::auth_failed(std::move(renewed.error()));
  co_return std::move(*renewed);
}

// Waits for nothing and sends nothing; the result type matches the other commands, but this one
// has no error path.
std::expected<SessionState, CommandError> auth_session(const AuthService& service) {
  return service.tokens.session_state();
}

}  // namespace qv::app::auth
