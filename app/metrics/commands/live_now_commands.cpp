// metrics/commands/live_now_commands.cpp - live now and the flags over the metrics fetch.
#include "metrics/commands/live_now_commands.hpp"

#include <string>
#include <utility>

#include "metrics/services/fetch.hpp"
#include "platform/cloud/flags.hpp"

namespace qv::app::metrics {

namespace cloud = platform::cloud;
using platform::CommandError;

// Answers the live in progress and the metrics feature switches, each with one fetch through
// fetch_metrics. The first passes its record through untouched, while the second reduces the whole
// flags answer to two booleans.
boost::asio::awaitable<std::expected<cloud::LiveNow, CommandError>> metrics_live_now(auth::AuthService service) {
  auto pending = fetch_metrics<cloud::LiveNow>(std::move(service), "/v1/metrics/live-now");
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<MetricsFlags, CommandError>> metrics_flags(auth::AuthService service) {
  auto pending = fetch_metrics<cloud::FlagsResponse>(std::move(service), std::string(cloud::kFlagsPath));
  auto flags = co_await std::move(pending);
  // The error must leave here, before flags is dereferenced, so the caller can tell a failed read
  // from a switch that is off.
  if (!flags) co_return std::unexpected(std::move(flags.error()));
  co_return MetricsFlags{.compare = flags->enabled(cloud::flag::kMetricsCompare),
                         .csv_export = flags->enabled(cloud::flag::kMetricsCsvExport)};
}

}  // namespace qv::app::metrics
