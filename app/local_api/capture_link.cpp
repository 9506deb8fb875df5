// local_api/capture_link.cpp - capture bus messages to the live registry and the dispatcher.
#include "local_api/capture_link.hpp"

#include <utility>

#include "qv/local_api/overlay_ops.hpp"
#include "qv/log/log.hpp"

namespace qv::app::local_api {
namespace {

constexpr log::Target kLog{"local_api"};

boost::asio::awaitable<void> on_event(const tiktok_decoder::LiveEvent& event, const CaptureLinkParts& parts) {
  std::optional<control::LiveRecord> live = parts.registry->current_live();
  if (!live) {
    kLog.debug("local_api.event.no_live", {{"type", tiktok_decoder::as_str(event.type)}});
    co_return;
  }
  json::Value tree;
  to_json(tree, event);
  tree["live_id"] = live->live_id.to_string();
  // Test events reach the games but are no part of the live's counts.
  if (!event.test) parts.registry->count_event(tree);
  qv::local_api::apply_live_event(*parts.state, tree);
  qv::local_api::Dispatcher* dispatcher = parts.dispatcher;
  auto summary = co_await parts.runtime->run_blocking([dispatcher, &tree] { return dispatcher->dispatch(tree); });
  if (summary) parts.state->ui_feed.send(std::make_shared<const qv::local_api::DispatchSummary>(std::move(*summary)));
}

}  // namespace

boost::asio::awaitable<void> run_capture_link(tiktok_capture::CaptureBus::Receiver bus, CaptureLinkParts parts) {
  for (;;) {
    std::optional<tiktok_capture::SharedCaptureEvent> next = co_await bus.recv();
    if (!next) co_return;
    const tiktok_capture::CaptureEvent& message = **next;
    if (const auto* event = std::get_if<tiktok_decoder::LiveEvent>(&message)) {
      co_await on_event(*event, parts);
    } else if (const auto* started = std::get_if<tiktok_capture::LiveStarted>(&message)) {
      const tiktok_capture::LiveInfo& live = started->live;
      parts.registry->begin_live(live.live_id, live.room_id, live.unique_id, live.observer, live.started_at_ms);
      qv::local_api::sync_sessions_with_live(*parts.state);
    } else if (const auto* ended = std::get_if<tiktok_capture::LiveEnded>(&message)) {
      parts.registry->end_live(ended->reason, ended->ended_at_ms);
      qv::local_api::sync_sessions_with_live(*parts.state);
    }
  }
}

}  // namespace qv::app::local_api
