// metrics/commands/lives_commands.cpp - the lives list over the metrics fetch.
#include "metrics/commands/lives_commands.hpp"

#include <utility>

#include "metrics/services/fetch.hpp"
#include "qv/log/log.hpp"

namespace qv::app::metrics {
namespace {

// Fetches one page of the user's lives for an optional cursor and turns it into the view the UI
// shows, after separating a failed fetch from an answer without a body.
constexpr log::Target kLog{"metrics"};

}  // namespace

boost::asio::awaitable<std::expected<LivesView, platform::CommandError>> metrics_lives_list(LivesListArgs args,
                                                                                            auth::AuthService service) {
  std::string path = lives_path(args.cursor);
  // Only the presence of the cursor is logged, not its text.
  kLog.debug("metrics.lives.request", {{"has_cursor", args.cursor.has_value()}});
  auto pending = fetch_metrics_record<platform::cloud::LivesPage>(std::move(service), std::move(path));
  auto page = co_await std::move(pending);
  if (!page) co_return std::unexpected(std::move(page.error()));
  // The result has two layers: the outer one holds the fetch error, the inner one is empty when no
  // record came. Both are checked before the double dereference below.
  if (!page->has_value()) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  co_return lives_view(std::move(**page));
}

}  // namespace qv::app::metrics
