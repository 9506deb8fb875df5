// platform/cloud/games_api.cpp - the games bindings and their paths.
#include "platform/cloud/games_api.hpp"

#include <utility>

#include "qv/text/encoding.hpp"

namespace qv::app::platform::cloud {
namespace {

void add_if_given(text::FormQuery& query, std::string_view name, const std::optional<std::string>& value) {
  if (value && !value->empty()) query.add(name, *value);
}

std::string with_query(std::string_view path, const text::FormQuery& query) {
  if (query.empty()) return std::string(path);
  return std::string(path) + "?" + query.str();
}

}  // namespace

std::string games_page_path(const GamesQuery& query) {
  text::FormQuery pairs;
  add_if_given(pairs, "platform", query.platform);
  add_if_given(pairs, "cursor", query.cursor);
  return with_query(kGamesPath, pairs);
}

std::string game_sessions_page_path(const GameSessionsQuery& query) {
  text::FormQuery pairs;
  add_if_given(pairs, "game_id", query.game_id);
  add_if_given(pairs, "cursor", query.cursor);
  return with_query(kGameSessionsPath, pairs);
}

std::string game_path(const PathSegment& game_id) { return std::string(kGamesPath) + "/" + game_id.encoded(); }

Call<GamesApiPage> fetch_games_page(http::ApiClient client, std::string access_token, GamesQuery query) {
  return http::get_json<GamesApiPage>(std::move(client), http::Method::Get, games_page_path(query),
                                      std::move(access_token));
}

Call<PlayDetail> fetch_play_detail(http::ApiClient client, std::string access_token, PathSegment game_id) {
  return http::get_json<PlayDetail>(std::move(client), http::Method::Get, game_path(game_id), std::move(access_token));
}

Call<GameDetailDto> fetch_game_detail(http::ApiClient client, std::string access_token, PathSegment game_id) {
  return http::get_json<GameDetailDto>(std::move(client), http::Method::Get, game_path(game_id),
                                       std::move(access_token));
}

Call<GameSessionsPageDto> fetch_game_sessions_page(http::ApiClient client, std::string access_token,
                                                   GameSessionsQuery query) {
  return http::get_json<GameSessionsPageDto>(std::move(client), http::Method::Get, game_sessions_page_path(query),
                                             std::move(access_token));
}

}  // namespace qv::app::platform::cloud
