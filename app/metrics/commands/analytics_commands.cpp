// metrics/commands/analytics_commands.cpp - games, totals and comparisons over the metrics fetch.
#include "metrics/commands/analytics_commands.hpp"

#include <utility>

#include "metrics/commands/validation_error.hpp"
#include "metrics/services/detail_service.hpp"
#include "metrics/services/fetch.hpp"
#include "qv/json/writer.hpp"
#include "qv/metrics_analytics/validate.hpp"

namespace qv::app::metrics {
namespace {

namespace cloud = platform::cloud;
using platform::CommandError;

// Builds the cloud paths for a live's games, the totals per game and the two comparisons, and
// fetches each typed record through fetch_metrics. The path builders put ids and times into the
// query as they get them and check nothing, so a command that takes arguments must check them
// before it builds its path. A rejected argument ends the command before the service is handed to
// a fetch. No state is kept between calls.
std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

}  // namespace

std::string compare_lives_path(const std::vector<std::string>& live_ids) {
  return "/v1/metrics/compare?kind=lives&live_ids=" + joined(live_ids) + "&include_minutes=true";
}

// The observer is sent in the spelling of its JSON form, so changing how ObserverFilter is written
// to JSON changes this query too.
std::string compare_games_path(const CompareGamesArgs& args) {
  std::string path = "/v1/metrics/compare?kind=games&game_ids=" + joined(args.game_ids) +
                     "&observer=" + json::write(args.observer).get<std::string>();
  // Either bound may stand alone; an absent one leaves its parameter out instead of sending it
  // empty.
  if (args.from) path += "&from=" + *args.from;
  if (args.to) path += "&to=" + *args.to;
  return path;
}

boost::asio::awaitable<std::expected<cloud::LiveGamesResponse, CommandError>> metrics_live_games(
    LiveIdArgs args, auth::AuthService service) {
  if (!metrics_analytics::validate_uuid(args.live_id)) co_return std::unexpected(validation_failed());
  // The awaitable is named before co_await for the GCC 12 reason given in main/with_service.hpp.
  auto pending = fetch_metrics<cloud::LiveGamesResponse>(std::move(service), live_path(args.live_id, "/games"));
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<cloud::GamesTotalsResponse, CommandError>> metrics_games_totals(
    auth::AuthService service) {
  auto pending = fetch_metrics<cloud::GamesTotalsResponse>(std::move(service), "/v1/metrics/games");
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<cloud::CompareLivesResponse, CommandError>> metrics_compare_lives(
    CompareLivesArgs args, auth::AuthService service) {
  // This check answers true for a bad list, the reverse of validate_uuid and
  // validate_utc_timestamp.
  if (metrics_analytics::compare_ids_rejected(args.live_ids)) co_return std::unexpected(validation_failed());
  auto pending = fetch_metrics<cloud::CompareLivesResponse>(std::move(service), compare_lives_path(args.live_ids));
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<cloud::CompareGamesResponse, CommandError>> metrics_compare_games(
    CompareGamesArgs args, auth::AuthService service) {
  if (metrics_analytics::compare_ids_rejected(args.game_ids)) co_return std::unexpected(validation_failed());
  // Pointers let one loop check both optionals without copying them; an absent bound passes.
  for (const std::optional<std::string>* bound : {&args.from, &args.to}) {
    if (*bound && !metrics_analytics::validate_utc_timestamp(**bound)) co_return std::unexpected(validation_failed());
  }
  auto pending = fetch_metrics<cloud::CompareGamesResponse>(std::move(service), compare_games_path(args));
  co_return co_await std::move(pending);
}

}  // namespace qv::app::metrics
