// local_api/ui_emitter.cpp - batching the UI feed and emitting the snapshot on change.
#include "local_api/ui_emitter.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::local_api {

namespace la = qv::local_api;

namespace {

constexpr log::Target kLog{"local_api"};

using FeedReceiver = async::BroadcastReceiver<la::UiFeedItem>;
// An empty marker: the second alternative of Input means that the beat came due.
struct Beat {};
using Input = std::variant<async::BroadcastItem<la::UiFeedItem>, Beat>;

// Waits for the next feed item or for the beat, whichever comes first. The order of the arguments
// to select decides which is looked at first, so the index that means "feed" changes with it: 0
// when the feed leads, 1 when the deadline does. After the feed has closed, the beat alone is
// waited for and the receiver is not touched again.
boost::asio::awaitable<Input> next_input(FeedReceiver& feed, bool feed_open, async::Clock& clock,
                                         std::int64_t beat_at_ms, bool feed_first) {
  if (!feed_open) {
    co_await clock.sleep_until(beat_at_ms);
    co_return Input(Beat{});
  }
  if (feed_first) {
    auto got = co_await async::select(feed, async::Deadline{clock, beat_at_ms});
    if (got.index() == 0) co_return Input(std::move(std::get<0>(got)));
    co_return Input(Beat{});
  }
  auto got = co_await async::select(async::Deadline{clock, beat_at_ms}, feed);
  if (got.index() == 1) co_return Input(std::move(std::get<1>(got)));
  co_return Input(Beat{});
}

}  // namespace

json::Value ui_feed_item(const la::DispatchSummary& summary) {
  json::Value games = json::Value::array();
  for (const la::GameResult& game : summary.games) {
    games.push_back({{"actions", game.actions->json()}, {"game_id", game.game_id.to_string()}, {"game_name", game.name}});
  }
  return json::Value{{"event", summary.event}, {"games", std::move(games)}};
}

boost::asio::awaitable<void> run_ui_emitter(FeedReceiver feed, UiEmitterParts parts) {
  async::Clock& clock = *parts.clock;
  // An absolute time on the monotonic clock, so time spent on items or on the snapshot does not
  // push later beats back.
  std::int64_t beat_at_ms = clock.mono_ms() + kUiBeatMs;
  json::Value pending = json::Value::array();
  std::optional<json::OrderedValue> last_snapshot;
  bool feed_open = true;
  bool feed_first = true;
  // Sorts one received item: a summary joins the pending batch, a lag is logged and leaves the
  // batch as it is, and the remaining alternative means that the feed has closed.
  const auto take = [&](const async::BroadcastItem<la::UiFeedItem>& item) {
    if (const auto* summary = std::get_if<la::UiFeedItem>(&item)) {
      pending.push_back(ui_feed_item(**summary));
    } else if (const auto* lagged = std::get_if<async::Lagged>(&item)) {
      kLog.warn("local_api.ui_feed.lagged", {{"lost", lagged->missed}});
    } else {
      feed_open = false;
    }
  };
  for (;;) {
    Input input = co_await next_input(feed, feed_open, clock, beat_at_ms, feed_first);
    feed_first = !feed_first;
    if (const auto* item = std::get_if<0>(&input)) {
      take(*item);
      // The deadline stays unchanged here, so a steady stream of items cannot postpone the beat.
      continue;
    }
    // A beat missed while busy fires right after; the schedule keeps its 250 ms steps.
    beat_at_ms += kUiBeatMs;
    // What arrived before the beat belongs to it.
    while (feed_open) {
      std::optional<async::BroadcastItem<la::UiFeedItem>> item = feed.try_recv();
      if (!item) break;
      take(*item);
    }
    // Leaves a fresh array behind, so an item is sent in one batch at most; without a sink the
    // batch is dropped and pending does not grow.
    json::Value batch = std::exchange(pending, json::Value::array());
    if (!batch.empty() && parts.sink) parts.sink->emit("local-api://feed", batch);
    // Items that arrive during this wait stay in the receiver and go out with the next beat.
    json::OrderedValue snapshot = co_await parts.runtime->run_blocking(parts.snapshot);
    if (last_snapshot && *last_snapshot == snapshot) continue;
    if (parts.sink) parts.sink->emit_ordered("local-api://snapshot", snapshot);
    // Moved only after the emit, which still reads the snapshot.
    last_snapshot = std::move(snapshot);
  }
}

}  // namespace qv::app::local_api
