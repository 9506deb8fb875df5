// local_api/ui_emitter.hpp - the local API's two UI events on a 250 ms beat.
//
// `run_ui_emitter` collects the dispatch results of the state's UI feed and, at every beat of the
// injected clock (the first 250 ms after it starts), emits what came since as one
// "local-api://feed" array, oldest first, each item {event, games: [{game_id, game_name,
// actions}]}, then builds the status object and emits "local-api://snapshot" when it differs from
// the last one emitted (the first beat always emits). A beat takes every item already waiting
// before it emits. Items lost to lag are logged WARN "local_api.ui_feed.lagged" {lost}; after the
// feed closes the beats go on. The feed and the beat take turns being looked at first, so neither
// starves the other. The snapshot runs on the blocking pool. Without a sink nothing is emitted.
//
// Lives on: one task of the runtime, for the whole process; its state is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "platform/events.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::local_api {

inline constexpr std::int64_t kUiBeatMs = 250;

struct UiEmitterParts {
  async::Runtime* runtime = nullptr;
  std::shared_ptr<async::Clock> clock;
  std::shared_ptr<platform::UiEventSink> sink;  // may be null
  // Builds the status object; blocking.
  std::function<json::OrderedValue()> snapshot;
};

// One feed item as the UI receives it.
[[nodiscard]] json::Value ui_feed_item(const qv::local_api::DispatchSummary& summary);

[[nodiscard]] boost::asio::awaitable<void> run_ui_emitter(async::BroadcastReceiver<qv::local_api::UiFeedItem> feed,
                                                          UiEmitterParts parts);

}  // namespace qv::app::local_api
