// metrics/commands/detail_commands.cpp - detail, minutes and gifters over the metrics fetch.
#include "metrics/commands/detail_commands.hpp"

#include <utility>

#include "metrics/commands/validation_error.hpp"
#include "metrics/services/fetch.hpp"
#include "qv/metrics_analytics/validate.hpp"

namespace qv::app::metrics {

namespace cloud = platform::cloud;
using platform::CommandError;

// Fetches one live's detail, its minutes or a page of its top gifters, each as a typed record
// through fetch_metrics. The live id is checked before it becomes part of a path, so a bad one
// costs no request. The first two hand the record straight back, while the gifters' page is
// changed on its way out.
boost::asio::awaitable<std::expected<cloud::LiveDetail, CommandError>> metrics_live_detail(LiveIdArgs args,
                                                                                           auth::AuthService service) {
  if (!metrics_analytics::validate_uuid(args.live_id)) co_return std::unexpected(validation_failed());
  auto pending = fetch_metrics<cloud::LiveDetail>(std::move(service), live_path(args.live_id));
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<cloud::LiveMinutes, CommandError>> metrics_live_minutes(
    LiveIdArgs args, auth::AuthService service) {
  if (!metrics_analytics::validate_uuid(args.live_id)) co_return std::unexpected(validation_failed());
  auto pending = fetch_metrics<cloud::LiveMinutes>(std::move(service), live_path(args.live_id, "/minutes"));
  co_return co_await std::move(pending);
}

boost::asio::awaitable<std::expected<cloud::TopGiftersPage, CommandError>> metrics_top_gifters(
    TopGiftersArgs args, auth::AuthService service, AvatarUrls avatars) {
  if (!metrics_analytics::validate_uuid(args.live_id)) co_return std::unexpected(validation_failed());
  // An absent cursor is valid and goes on to top_gifters_path as absent; only a given one is
  // checked.
  if (args.cursor && !cursor_allowed(*args.cursor)) co_return std::unexpected(validation_failed());
  auto pending = fetch_metrics<cloud::TopGiftersPage>(std::move(service), top_gifters_path(args.live_id, args.cursor));
  auto page = co_await std::move(pending);
  // The rewrite changes the page in place, and only on success: a failed fetch holds no page to
  // dereference and is returned as it is.
  if (page) rewrite_avatars(*page, avatars);
  co_return page;
}

}  // namespace qv::app::metrics
