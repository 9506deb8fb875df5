// platform/http/conditional.hpp - a GET with an entity tag: fetched again or not modified.
//
// `conditional_get` sends "If-None-Match" with the given tag exactly as given, besides the usual
// headers and the bearer token. Status 200 gives the raw body with the answer's "ETag" (kept only
// when every byte is a tab or printable ASCII), 304 gives NotModified (logged "http.not_modified"),
// any other status, other 2xx included, the ApiError of the body's envelope. Answers are reported
// to the connectivity observer and a 426 body reaches the update-required listener.
//
// Lives on: the calling task; the transfer runs on the runtime's blocking pool.
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "platform/http/api_client.hpp"
#include "platform/http/api_error.hpp"

namespace qv::app::platform::http {

struct ConditionalFetch {
  struct Fetched {
    std::string body;
    std::optional<std::string> etag;
  };
  struct NotModified {};

  std::variant<Fetched, NotModified> value;
};

[[nodiscard]] boost::asio::awaitable<std::expected<ConditionalFetch, ApiError>> conditional_get(
    ApiClient client, std::string path, std::string access_token, std::optional<std::string> etag);

}  // namespace qv::app::platform::http
