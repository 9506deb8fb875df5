// platform/cloud/call.hpp - what every cloud binding returns, and the empty answer of a caller
// that needs a body.
//
// A binding sends its fixed method, path and body through the `ApiClient` with the access token
// as the bearer credential and answers the record, the empty result (status 204 or an empty 2xx
// body) or the `ApiError`. A caller that needs the record turns the empty result into the local
// failure "<path> sin cuerpo" with `require_body`; commands report it as "COMMON_INTERNAL".
//
// Lives on: any thread (aliases and pure functions).
// Errors: qv::app::platform::http::ApiError from the bindings; AuthError::Local from `require_body`.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/errors/auth_error.hpp"
#include "platform/http/json_request.hpp"

namespace qv::app::platform::cloud {

// One request of a binding: the record, the empty result (nullopt) or the call's error.
template <class T>
using Call = boost::asio::awaitable<http::JsonAnswer<T>>;

// "/v1/auth/me sin cuerpo".
[[nodiscard]] inline std::string no_body_text(std::string_view path) { return std::string(path) + " sin cuerpo"; }

// The record of an authenticated call, or its error; the empty result fails as "<path> sin cuerpo".
template <class T>
[[nodiscard]] std::expected<T, AuthError> require_body(std::expected<std::optional<T>, AuthError> answer,
                                                       std::string_view path) {
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->has_value()) return std::unexpected(AuthError{AuthError::Local{no_body_text(path)}});
  return std::move(**answer);
}

}  // namespace qv::app::platform::cloud
