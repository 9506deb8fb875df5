// metrics/services/fetch.hpp - the authenticated GET of one metrics record.
//
// `fetch_metrics` logs "metrics.fetch.request" {route} (the path cut at its first "?", so no
// query reaches the log), takes the access token, sends the GET and, after a 401
// "AUTH_TOKEN_EXPIRED", takes one renewed token and sends it once more; that second outcome is
// final. An answer without a body (204, or an empty 2xx body) logs "metrics.fetch.no_body" {route}
// and fails as "COMMON_INTERNAL"; every other failure goes through `command_error_from_auth`.
// `fetch_metrics_record` is the same request without the two log events, for the lives list.
//
// Lives on: the calling task; many may run at once and share only the token handling.
// Errors: CommandError ("NETWORK", "AUTH_TOKEN_INVALID", the cloud's catalogued code,
// "COMMON_INTERNAL").
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/auth_service.hpp"
#include "auth/authed_request.hpp"
#include "platform/errors/command_error.hpp"
#include "platform/errors/conversions.hpp"
#include "platform/http/json_request.hpp"

namespace qv::app::metrics {

// The part of `path` before its first "?".
[[nodiscard]] std::string_view route_of(std::string_view path) noexcept;

void log_fetch_request(std::string_view route);
void log_fetch_no_body(std::string_view route);

// The record, the empty answer (nullopt) or the command's error.
template <class T>
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<T>, platform::CommandError>> fetch_metrics_record(
    auth::AuthService service, std::string path) {
  platform::http::ApiClient api = service.api;
  auto attempt = [api, path](std::string token) {
    return platform::http::get_json<T>(api, platform::http::Method::Get, path, std::move(token));
  };
  auto pending = auth::authed_request(service.tokens, std::move(attempt));
  auto answer = co_await std::move(pending);
  if (!answer) co_return std::unexpected(platform::command_error_from_auth(std::move(answer.error())));
  co_return std::move(*answer);
}

template <class T>
[[nodiscard]] boost::asio::awaitable<std::expected<T, platform::CommandError>> fetch_metrics(auth::AuthService service,
                                                                                             std::string path) {
  const std::string route(route_of(path));
  log_fetch_request(route);
  auto pending = fetch_metrics_record<T>(std::move(service), std::move(path));
  auto answer = co_await std::move(pending);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (!answer->has_value()) {
    log_fetch_no_body(route);
    co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  }
  co_return std::move(**answer);
}

}  // namespace qv::app::metrics
