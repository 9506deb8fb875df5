// games/commands/catalog.hpp - the commands `games_list`, `games_open_play` and `game_sessions_list`.
//
// Arguments arrive with camelCase keys. An optional text that is absent, null or empty means no
// filter (or the first page). A platform other than "web", "gta" or "roblox", and a game id that
// is not a UUID in one of its text forms (32 digits; 8-4-4-4-12; that in braces; that after
// "urn:uuid:"; either case), fail with "COMMON_VALIDATION_FAILED" before any request. A valid game
// id is sent as it came: percent-encoded as one path segment, or form-encoded in a query.
//
// Lives on: the calling task (stateless).
// Errors: CommandError ("COMMON_VALIDATION_FAILED", the services' own).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "games/services/catalog_service.hpp"
#include "platform/cloud/game_sessions_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "shell/url_opener.hpp"

namespace qv::app::games {

struct GamesListArgs {
  std::optional<std::string> platform;
  std::optional<std::string> cursor;
};

constexpr auto json_shape(std::type_identity<GamesListArgs>) {
  return json::record<GamesListArgs>("GamesListArgs", json::field("platform", &GamesListArgs::platform),
                                     json::field("cursor", &GamesListArgs::cursor));
}

struct OpenPlayArgs {
  std::string game_id;
};

constexpr auto json_shape(std::type_identity<OpenPlayArgs>) {
  return json::record<OpenPlayArgs>("OpenPlayArgs", json::field("gameId", &OpenPlayArgs::game_id));
}

struct GameSessionsArgs {
  std::optional<std::string> game_id;
  std::optional<std::string> cursor;
};

constexpr auto json_shape(std::type_identity<GameSessionsArgs>) {
  return json::record<GameSessionsArgs>("GameSessionsArgs", json::field("gameId", &GameSessionsArgs::game_id),
                                        json::field("cursor", &GameSessionsArgs::cursor));
}

[[nodiscard]] boost::asio::awaitable<std::expected<GamesPageView, platform::CommandError>> games_list(
    GamesListArgs args, auth::AuthService service);

// `roblox_web_host` is the build's Roblox website host; the opener is the shell's.
[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> games_open_play(
    OpenPlayArgs args, auth::AuthService service, std::string roblox_web_host, shell::UrlOpener& opener);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::GameSessionsPageDto, platform::CommandError>>
game_sessions_list(GameSessionsArgs args, auth::AuthService service);

}  // namespace qv::app::games
