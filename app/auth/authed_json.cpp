// auth/authed_json.cpp - the body-requiring untyped request.
#include "auth/authed_json.hpp"

#include <string>
#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/call.hpp"

namespace qv::app::auth {

// Sends an untyped JSON request inside the renewal wrapper, then turns a successful answer without
// a body into an error that names the endpoint's path.
boost::asio::awaitable<std::expected<json::Value, platform::AuthError>> authed_json(
    platform::http::ApiClient api, TokenManager tokens, platform::cloud::JsonEndpoint endpoint,
    std::optional<json::Value> body) {
  // The captures are copied into each request, not moved, because the attempt may run twice.
  auto attempt = [api, endpoint, body](std::string token) {
    return platform::cloud::json_request(api, std::move(token), endpoint, body);
  };
  auto answer = co_await authed_request(std::move(tokens), std::move(attempt));
  co_return platform::cloud::require_body(std::move(answer), endpoint.path());
}

}  // namespace qv::app::auth
