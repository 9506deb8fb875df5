// platform/http/json_request.hpp - JSON requests to the cloud: `get_json` and `send_json`.
//
// Each call gets a new request id ("X-Request-Id", a random UUID) and the headers "Accept:
// application/json", "Accept-Language" (the current UI language), "Authorization: Bearer <token>"
// when a token is given and, with a body, "Content-Type: application/json". The URL is the base
// URL followed directly by the path (query included). The answer is one of:
//   - the record T, read strictly from a 2xx body (unknown keys skipped, a missing required key,
//     a repeated key, a wrong type or anything but white space after the value fail);
//   - the empty result (nullopt) for status 204 or an empty 2xx body;
//   - ApiError::Api read from the error envelope of any other status, or {the 2xx status,
//     "COMMON_INTERNAL", null} for a 2xx body that does not read as T;
//   - ApiError::Network when the request could not be sent or the answer not received.
// Every answer is reported to the connectivity observer and every 426 body handed to the
// update-required listener before the call returns. One event is logged per call, never with a
// body: "http.request_ok" (debug), "http.api_error" (info; status below 500) or
// "http.request_failed" (warn; network errors and 5xx, with the error's debug form).
//
// Lives on: the calling task; the transfer itself runs on the runtime's blocking pool. Aborting
// the calling task stops the transfer.
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "platform/http/api_client.hpp"
#include "platform/http/api_error.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

namespace qv::app::platform::http {

// A decoded record, the empty result (nullopt), or the call's error.
template <class T>
using JsonAnswer = std::expected<std::optional<T>, ApiError>;

// What came back from one sent request, before it is judged.
struct SentRequest {
  struct Answer {
    std::uint16_t status = 0;
    std::string body;
  };

  std::string request_id;
  Method method = Method::Get;
  std::string path;
  std::expected<Answer, std::string> outcome;  // the transport's error text on failure
};

namespace detail {

struct Outgoing {
  Method method = Method::Get;
  std::string path;
  std::optional<std::string> access_token;
  std::optional<std::string> json_body;
  RequestOptions options;
};

[[nodiscard]] boost::asio::awaitable<SentRequest> send_for_json(ApiClient client, Outgoing request);

// Reports the answer (observer, update-required listener) and judges its status: the error, or
// nothing when the body is to be read (an empty body meaning the empty result).
[[nodiscard]] std::optional<ApiError> judge_answer(const ApiClient& client, const SentRequest& sent);

void log_json_outcome(const SentRequest& sent, const ApiError* error);

template <class T>
boost::asio::awaitable<JsonAnswer<T>> json_call(ApiClient client, Outgoing request);

}  // namespace detail

// The answer half of `get_json` and `send_json`: judges what came back, reads T, logs the outcome.
template <class T>
[[nodiscard]] JsonAnswer<T> read_json_response(const ApiClient& client, const SentRequest& sent) {
  JsonAnswer<T> out = [&]() -> JsonAnswer<T> {
    if (std::optional<ApiError> failed = detail::judge_answer(client, sent)) return std::unexpected(std::move(*failed));
    const SentRequest::Answer& answer = *sent.outcome;
    if (answer.status == 204 || answer.body.empty()) return std::optional<T>();
    std::expected<T, json::ReadError> record = json::read_text<T>(answer.body);
    if (!record) return std::unexpected(ApiError::from_body(answer.status, {}));
    return std::optional<T>(std::move(*record));
  }();
  detail::log_json_outcome(sent, out ? nullptr : &out.error());
  return out;
}

// A request without a body; `method` as given (GET for most bindings, DELETE, or POST without body).
template <class T>
[[nodiscard]] boost::asio::awaitable<JsonAnswer<T>> get_json(ApiClient client, Method method, std::string path,
                                                             std::optional<std::string> access_token,
                                                             RequestOptions options = {}) {
  return detail::json_call<T>(
      std::move(client), detail::Outgoing{method, std::move(path), std::move(access_token), std::nullopt, options});
}

// A request with `body` written as compact JSON (records in declared key order).
template <class T, class Body>
[[nodiscard]] boost::asio::awaitable<JsonAnswer<T>> send_json(ApiClient client, Method method, std::string path,
                                                              std::optional<std::string> access_token, const Body& body,
                                                              RequestOptions options = {}) {
  return detail::json_call<T>(std::move(client), detail::Outgoing{method, std::move(path), std::move(access_token),
                                                                  json::to_text(json::write(body)), options});
}

// Sends a JSON text and hands back what came back, unjudged: nothing is reported to the
// connectivity observer or the update-required listener and nothing is logged, for callers with
// their own reading of every status.
[[nodiscard]] inline boost::asio::awaitable<SentRequest> send_json_unjudged(ApiClient client, Method method,
                                                                           std::string path,
                                                                           std::optional<std::string> access_token,
                                                                           std::string json_text) {
  return detail::send_for_json(std::move(client), detail::Outgoing{method, std::move(path), std::move(access_token),
                                                                   std::move(json_text), {}});
}

template <class T>
boost::asio::awaitable<JsonAnswer<T>> detail::json_call(ApiClient client, Outgoing request) {
  SentRequest sent = co_await send_for_json(client, std::move(request));
  co_return read_json_response<T>(client, sent);
}

}  // namespace qv::app::platform::http
