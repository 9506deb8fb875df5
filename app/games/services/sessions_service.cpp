// games/services/sessions_service.cpp - the game sessions page through the authenticated wrapper.
#include "games/services/sessions_service.hpp"

#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/games_api.hpp"
#include "platform/errors/conversions.hpp"

namespace qv::app::games {

// Fetches one page of sessions and returns it unfiltered. The query is built once and serves
// twice: the callable sends it, and `require_body` gets the path made from it.
boost::asio::awaitable<std::expected<platform::cloud::GameSessionsPageDto, platform::CommandError>> sessions_page(
    auth::AuthService service, std::optional<std::string> game_id, std::optional<std::string> cursor) {
  namespace cloud = platform::cloud;
  const cloud::GameSessionsQuery query{std::move(game_id), std::move(cursor)};
  platform::http::ApiClient api = service.api;
  // `query` is copied into the callable, not moved, because the wrapper may call it more than once
  // and the path below is built from the same query.
  auto fetch = [api, query](std::string token) {
    return cloud::fetch_game_sessions_page(api, std::move(token), query);
  };
  auto answer = co_await auth::authed_request(service.tokens, std::move(fetch));
  auto page = cloud::require_body(std::move(answer), cloud::game_sessions_page_path(query));
  if (!page) co_return std::unexpected(platform::command_error_from_auth(std::move(page.error())));
  co_return std::move(*page);
}

}  // namespace qv::app::games
