// auth/authed_request.hpp - a cloud call made for the logged-in user, renewed once on expiry.
//
// `authed_request(tokens, attempt)` takes the access token (`access_token`, which renews a token
// with 30 s or less left), runs `attempt(token)` and hands back its answer. When the cloud answers
// 401 "AUTH_TOKEN_EXPIRED" it takes a token from `refresh_after_expired` (one renewal shared by
// every caller that met the same expiry) and runs the attempt once more; that second outcome is
// final, an expired answer included. Every other error is passed on as `AuthError::Api` without a
// renewal; a failed token step is passed on unchanged and nothing is sent.
//
// The attempt is any callable taking the token text and answering
// `awaitable<std::expected<T, platform::http::ApiError>>`: a typed binding, an untyped JSON
// request, a conditional GET, or `stream_get` (its 401 answer is turned into an ApiError before
// the caller sees a body, so the second attempt's stream is the one handed over). Each run must
// send a new request.
//
// Lives on: the calling task; many may run at once, only the token steps are serialised.
// Errors: qv::app::platform::AuthError.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/errors/auth_error.hpp"
#include "platform/http/api_error.hpp"

namespace qv::app::auth {

inline constexpr std::string_view kTokenExpiredCode = "AUTH_TOKEN_EXPIRED";

namespace detail {

template <class Awaitable>
struct AttemptAnswer;

template <class T>
struct AttemptAnswer<boost::asio::awaitable<std::expected<T, platform::http::ApiError>>> {
  using type = T;
};

template <class Attempt>
using AttemptValue = typename AttemptAnswer<std::invoke_result_t<Attempt&, std::string>>::type;

}  // namespace detail

template <class Attempt>
[[nodiscard]] boost::asio::awaitable<std::expected<detail::AttemptValue<Attempt>, platform::AuthError>> authed_request(
    TokenManager tokens, Attempt attempt) {
  using platform::AuthError;
  auto token = co_await tokens.access_token();
  if (!token) co_return std::unexpected(std::move(token.error()));

  std::string first_token = std::move(*token);
  auto first = co_await attempt(std::move(first_token));
  if (first) co_return std::move(*first);
  if (!first.error().is_unauthorized_code(kTokenExpiredCode)) {
    co_return std::unexpected(AuthError{AuthError::Api{std::move(first.error())}});
  }

  auto renewed = co_await tokens.refresh_after_expired();
  if (!renewed) co_return std::unexpected(std::move(renewed.error()));
  std::string second_token = std::move(*renewed);
  auto second = co_await attempt(std::move(second_token));
  if (second) co_return std::move(*second);
  co_return std::unexpected(AuthError{AuthError::Api{std::move(second.error())}});
}

}  // namespace qv::app::auth
