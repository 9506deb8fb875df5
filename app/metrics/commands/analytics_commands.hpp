// metrics/commands/analytics_commands.hpp - the games of a live, the totals per game and the
// comparisons of lives and of games.
//
// Ids go into the paths unencoded: only checked texts (lower-case ids, UTC instants) reach them.
// A comparison of lives always asks for the minute curves. Every record is handed back as the
// cloud sent it (no arithmetic, sorting or filtering); the logged route stops before the query.
//
// Lives on: the calling task (stateless).
// Errors: CommandError "COMMON_VALIDATION_FAILED", or as the metrics fetch reports them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "auth/auth_service.hpp"
#include "metrics/commands/detail_commands.hpp"
#include "platform/cloud/metrics_compare_records.hpp"
#include "platform/cloud/metrics_games_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::metrics {

struct CompareLivesArgs {
  std::vector<std::string> live_ids;
};

constexpr auto json_shape(std::type_identity<CompareLivesArgs>) {
  return json::record<CompareLivesArgs>("CompareLivesArgs", json::field("liveIds", &CompareLivesArgs::live_ids));
}

struct CompareGamesArgs {
  std::vector<std::string> game_ids;
  std::optional<std::string> from;
  std::optional<std::string> to;
  platform::cloud::ObserverFilter observer = platform::cloud::ObserverFilter::All;
};

constexpr auto json_shape(std::type_identity<CompareGamesArgs>) {
  return json::record<CompareGamesArgs>("CompareGamesArgs", json::field("gameIds", &CompareGamesArgs::game_ids),
                                        json::field("from", &CompareGamesArgs::from),
                                        json::field("to", &CompareGamesArgs::to),
                                        json::field("observer", &CompareGamesArgs::observer));
}

// "/v1/metrics/compare?kind=lives&live_ids=<a>,<b>&include_minutes=true".
[[nodiscard]] std::string compare_lives_path(const std::vector<std::string>& live_ids);
// "/v1/metrics/compare?kind=games&game_ids=<a>,<b>&observer=<o>", then "&from=" and "&to=" when given.
[[nodiscard]] std::string compare_games_path(const CompareGamesArgs& args);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LiveGamesResponse, platform::CommandError>>
metrics_live_games(LiveIdArgs args, auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::GamesTotalsResponse, platform::CommandError>>
metrics_games_totals(auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::CompareLivesResponse, platform::CommandError>>
metrics_compare_lives(CompareLivesArgs args, auth::AuthService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::CompareGamesResponse, platform::CommandError>>
metrics_compare_games(CompareGamesArgs args, auth::AuthService service);

}  // namespace qv::app::metrics
