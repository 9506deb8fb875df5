// server_state/services/api_state_fetcher.cpp - the conditional request and its reading.
#include "server_state/services/api_state_fetcher.hpp"

#include <utility>

#include "auth/authed_request.hpp"
#include "platform/http/conditional.hpp"

namespace qv::app::server_state {

boost::asio::awaitable<std::expected<StateFetch, platform::AuthError>> ApiStateFetcher::fetch(
    std::optional<std::string> etag) {
  auto attempt = [api = api_, etag](std::string token) {
    return platform::http::conditional_get(api, "/v1/agent/state", std::move(token), etag);
  };
  auto answer = co_await auth::authed_request(tokens_, std::move(attempt));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto* fetched = std::get_if<platform::http::ConditionalFetch::Fetched>(&answer->value);
  if (fetched == nullptr) co_return StateFetch{};
  auto state = parse_agent_state(fetched->body);
  if (!state) co_return std::unexpected(platform::AuthError{platform::AuthError::Local{std::move(state.error())}});
  co_return StateFetch{std::move(*state), std::move(fetched->etag)};
}

}  // namespace qv::app::server_state
