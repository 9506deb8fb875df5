// rules/repositories/games_http.cpp - the editor's endpoints.
#include "rules/repositories/games_http.hpp"

#include <utility>

#include "auth/authed_json.hpp"

namespace qv::app::rules {
namespace {

using platform::cloud::JsonEndpoint;
using platform::cloud::PathSegment;

// Maps each kind of game request to its endpoint, which GamesHttp::game then sends through
// authed_json with the caller's body. The flags and gifts requests need no game id and skip this
// mapping. Failures travel back as values in CloudAnswer.
JsonEndpoint endpoint_of(GameRequest request, const PathSegment& game) {
  switch (request) {
    case GameRequest::Game:
      return JsonEndpoint::game(game);
    case GameRequest::Actions:
      return JsonEndpoint::game_actions(game);
    case GameRequest::Config:
      return JsonEndpoint::game_config(game);
    case GameRequest::Templates:
      return JsonEndpoint::game_templates(game);
    case GameRequest::Validate:
      return JsonEndpoint::validate_config(game);
    case GameRequest::Preview:
      return JsonEndpoint::preview(game);
    case GameRequest::Save:
      return JsonEndpoint::save_config(game);
    case GameRequest::Reset:
      return JsonEndpoint::reset_config(game);
    case GameRequest::TestEvent:
      return JsonEndpoint::test_event(game);
  }
  // Every enumerator returns above, so this line serves a value outside the enum and gives the
  // function a return on each path.
  return JsonEndpoint::game(game);
}

}  // namespace

boost::asio::awaitable<CloudAnswer> GamesHttp::game(GameRequest request, std::string game_id,
                                                    std::optional<json::Value> body) const {
  auto segment = PathSegment::from(game_id);
  // A refused segment ends here as a Local error, before a request exists.
  if (!segment) co_return std::unexpected(platform::AuthError{platform::AuthError::Local{segment.error().display()}});
  // The body is moved on; an empty optional is how open asks for its documents.
  auto answer = co_await auth::authed_json(api_, tokens_, endpoint_of(request, *segment), std::move(body));
  co_return answer;
}

boost::asio::awaitable<CloudAnswer> GamesHttp::flags() const {
  auto answer = co_await auth::authed_json(api_, tokens_, JsonEndpoint::flags());
  co_return answer;
}

boost::asio::awaitable<CloudAnswer> GamesHttp::gifts() const {
  auto answer = co_await auth::authed_json(api_, tokens_, JsonEndpoint::gifts_all_regions());
  co_return answer;
}

}  // namespace qv::app::rules
