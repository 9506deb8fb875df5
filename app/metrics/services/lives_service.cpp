// metrics/services/lives_service.cpp - the lives list's path and cards.
#include "metrics/services/lives_service.hpp"

#include <utility>

#include "qv/text/encoding.hpp"

namespace qv::app::metrics {

std::string lives_path(const std::optional<std::string>& cursor) {
  std::string path = "/v1/metrics/lives?observer=all";
  // The path already has a "?", so the cursor joins with "&". Encoding keeps a "&" or "=" inside
  // the cursor from being read as query syntax.
  if (cursor) path += "&cursor=" + text::percent_encode(*cursor);
  return path;
}

// Leftover seconds are dropped: 5459 gives 1 hour, then 1859 / 60 = 30 minutes, and 59 gives 0 and
// 0.
Duration split_duration(std::uint64_t seconds) noexcept {
  return Duration{.hours = seconds / 3600, .minutes = (seconds % 3600) / 60};
}

// Takes the page by value so that its texts can be moved into the cards; the page is left without
// them afterwards.
LivesView lives_view(platform::cloud::LivesPage page) {
  LivesView view;
  view.next_cursor = std::move(page.next_cursor);
  view.cards.reserve(page.items.size());
  for (platform::cloud::LiveItem& item : page.items) {
    // `duration_s` stays beside the split form, which has lost the seconds.
    LiveCard card{
        .live_id = std::move(item.live_id),
        .unique_id = std::move(item.unique_id),
        .observer = item.observer,
        .status = item.status,
        .started_at = std::move(item.started_at),
        .duration_s = item.duration_s,
        .duration = split_duration(item.duration_s),
        .diamonds = item.totals.diamonds,
        .gifts = item.totals.gifts,
        .viewers_peak = item.totals.viewers_peak,
        .game_names = {},
    };
    card.game_names.reserve(item.games.size());
    // A game's name is all the card takes from it; order and repeated names are kept.
    for (platform::cloud::GameRef& game : item.games) card.game_names.push_back(std::move(game.name));
    view.cards.push_back(std::move(card));
  }
  return view;
}

}  // namespace qv::app::metrics
