// local_api/capture_link.cpp - capture bus messages to the live registry and the dispatcher.
#include "local_api/capture_link.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "qv/local_api/overlay_ops.hpp"
#include "qv/log/log.hpp"

namespace qv::app::local_api {
namespace {

constexpr log::Target kLog{"local_api"};
// The most messages taken from the bus at once, and the most live events handled in one trip to
// the blocking pool: a burst is handled in a few trips instead of one per event, and a trip that
// goes on taking what queues meanwhile still ends.
constexpr std::size_t kMostAtOnce = 256;

bool is_live_event(const tiktok_capture::SharedCaptureEvent& message) {
  return std::holds_alternative<tiktok_decoder::LiveEvent>(*message);
}

void on_event(const tiktok_decoder::LiveEvent& event, const CaptureLinkParts& parts) {
  std::optional<control::LiveRecord> live = parts.registry->current_live();
  if (!live) {
    kLog.debug("local_api.event.no_live", {{"type", tiktok_decoder::as_str(event.type)}});
    return;
  }
  json::Value tree;
  to_json(tree, event);
  tree["live_id"] = live->live_id.to_string();
  // Test events reach the games but are no part of the live's counts.
  if (!event.test) parts.registry->count_event(tree);
  qv::local_api::apply_live_event(*parts.state, tree);
  if (auto summary = parts.dispatcher->dispatch(tree)) {
    parts.state->ui_feed.send(std::make_shared<const qv::local_api::DispatchSummary>(std::move(*summary)));
  }
}

// On the blocking pool: the live events from `at` on, one after another in arrival order, and
// those queued meanwhile, until a live start or end (left at `at` for the worker), an empty
// queue or a full trip.
void on_live_events(std::vector<tiktok_capture::SharedCaptureEvent>& taken, std::size_t& at,
                    tiktok_capture::CaptureBus::Receiver& bus, const CaptureLinkParts& parts) {
  for (std::size_t handled = 0;;) {
    for (; at < taken.size() && is_live_event(taken[at]); ++at, ++handled) {
      on_event(std::get<tiktok_decoder::LiveEvent>(*taken[at]), parts);
    }
    if (at < taken.size() || handled >= kMostAtOnce) return;
    taken.clear();
    at = 0;
    bus.try_recv_into(taken, kMostAtOnce);
    if (taken.empty()) return;
  }
}

void on_lifecycle(const tiktok_capture::CaptureEvent& message, const CaptureLinkParts& parts) {
  if (const auto* started = std::get_if<tiktok_capture::LiveStarted>(&message)) {
    const tiktok_capture::LiveInfo& live = started->live;
    parts.registry->begin_live(live.live_id, live.room_id, live.unique_id, live.observer, live.started_at_ms);
    qv::local_api::sync_sessions_with_live(*parts.state);
  } else if (const auto* ended = std::get_if<tiktok_capture::LiveEnded>(&message)) {
    parts.registry->end_live(ended->reason, ended->ended_at_ms);
    qv::local_api::sync_sessions_with_live(*parts.state);
  }
}

}  // namespace

boost::asio::awaitable<void> run_capture_link(tiktok_capture::CaptureBus::Receiver bus, CaptureLinkParts parts) {
  std::vector<tiktok_capture::SharedCaptureEvent> taken;
  taken.reserve(kMostAtOnce);
  std::size_t at = 0;
  for (;;) {
    if (at == taken.size()) {
      std::optional<tiktok_capture::SharedCaptureEvent> next = co_await bus.recv();
      if (!next) co_return;
      taken.clear();
      at = 0;
      taken.push_back(std::move(*next));
      bus.try_recv_into(taken, kMostAtOnce - 1);
    }
    if (!is_live_event(taken[at])) {
      on_lifecycle(*taken[at], parts);
      ++at;
      continue;
    }
    auto handle = [&taken, &at, &bus, &parts] { on_live_events(taken, at, bus, parts); };
    co_await parts.runtime->run_blocking(std::move(handle));
  }
}

}  // namespace qv::app::local_api
