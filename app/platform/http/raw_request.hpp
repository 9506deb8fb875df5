// platform/http/raw_request.hpp - a POST of ready-made bytes whose every answer is the caller's to judge.
//
// `post_raw` sends `body` unchanged with the usual headers (request id, "Accept:
// application/json", the UI language, the bearer token), "Content-Type: application/json" and,
// when given, "Content-Encoding" (an upload that is already gzip-compressed). Any status is an
// answer: the status, the body and the "Retry-After" delay in whole seconds (`retry_after_seconds`).
// No answer (connection, TLS, time-out) logs "http.request_failed" (warn) {request_id, path} and is
// a network error; a failure while the body arrives is a network error without that warning. Both
// are reported to the connectivity observer, every answer's status too, and a 426 body goes to
// the update-required listener. Each answer logs "http.upload_done" (debug) {request_id, path,
// status}.
//
// Lives on: the calling task; the transfer runs on the runtime's blocking pool. Aborting the
// calling task stops the transfer.
// Errors: qv::app::platform::http::ApiError (Network only).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/api_client.hpp"
#include "platform/http/api_error.hpp"

namespace qv::app::platform::http {

struct RawAnswer {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> retry_after_s;
  std::string body;
};

// A "Retry-After" value of whole seconds: an unsigned decimal integer, an optional leading "+",
// blanks around it ignored; anything else (a date, a fraction, an overflow) is none.
[[nodiscard]] std::optional<std::uint64_t> retry_after_seconds(std::string_view value);

[[nodiscard]] boost::asio::awaitable<std::expected<RawAnswer, ApiError>> post_raw(
    ApiClient client, std::string path, std::string access_token, std::string body,
    std::optional<std::string> content_encoding);

}  // namespace qv::app::platform::http
