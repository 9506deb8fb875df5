// platform/cloud/games_api.hpp - the game catalogue, play-detail, game detail and game sessions
// bindings.
//
// The two paged bindings take up to two filters; a filter that is absent or empty is left out,
// the rest are form-encoded ("a b&c" becomes "a+b%26c") and joined by "&" behind one "?", and a
// request without filters goes to the bare path. Paging is the caller's: it passes a page's
// `next_cursor` as the next cursor and stops when there is none. The game id of the play detail
// and of the game detail is one percent-encoded path segment (path_segment.hpp). Every binding
// answers the record, the empty result or the `ApiError` (call.hpp).
//
// Lives on: the calling task (see json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/call.hpp"
#include "platform/cloud/game_sessions_records.hpp"
#include "platform/cloud/games_records.hpp"
#include "platform/cloud/path_segment.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::platform::cloud {

inline constexpr std::string_view kGamesPath = "/v1/games";
inline constexpr std::string_view kGameSessionsPath = "/v1/account/game-sessions";

struct GamesQuery {
  std::optional<std::string> platform;
  std::optional<std::string> cursor;
};

struct GameSessionsQuery {
  std::optional<std::string> game_id;
  std::optional<std::string> cursor;
};

// "/v1/games", then "?platform=..&cursor=.." with the pairs that have a value.
[[nodiscard]] std::string games_page_path(const GamesQuery& query);
// "/v1/account/game-sessions", then "?game_id=..&cursor=.." with the pairs that have a value.
[[nodiscard]] std::string game_sessions_page_path(const GameSessionsQuery& query);
// "/v1/games/" followed by the encoded id.
[[nodiscard]] std::string game_path(const PathSegment& game_id);

// GET `games_page_path(query)`.
[[nodiscard]] Call<GamesApiPage> fetch_games_page(http::ApiClient client, std::string access_token, GamesQuery query);

// GET `game_path(game_id)`, read for its play address only.
[[nodiscard]] Call<PlayDetail> fetch_play_detail(http::ApiClient client, std::string access_token, PathSegment game_id);

// GET `game_path(game_id)`, read for the kit installer (slug, platform, release).
[[nodiscard]] Call<GameDetailDto> fetch_game_detail(http::ApiClient client, std::string access_token,
                                                    PathSegment game_id);

// GET `game_sessions_page_path(query)`.
[[nodiscard]] Call<GameSessionsPageDto> fetch_game_sessions_page(http::ApiClient client, std::string access_token,
                                                                 GameSessionsQuery query);

}  // namespace qv::app::platform::cloud
