// capture/ui_feed.hpp - the task that turns the capture bus into the capture UI events.
//
// It emits "capture://status" (the CaptureStatusView of the last snapshot, with the feed's own
// counters and the current observer permission) and "capture://events" (an array of feed items,
// oldest first). Snapshots are emitted as soon as they arrive; events are batched on a 250 ms
// ticker (first tick at once), one array per tick however many arrived, followed by a status
// when the counters changed or a live started or ended. The feed keeps its own counters, folded
// from the events it receives and reset when a live starts, and sets the live-activity flag: on
// when a live starts, off when it ends or a snapshot says idle or ended. The bus and the ticker
// take turns being looked at first, so neither starves the other. The task ends when the bus
// closes (every bus handle gone); items not yet emitted are dropped then.
//
// Lives on: one task of the runtime, spawned once by the setup step; its state is its own.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "capture/live_activity.hpp"
#include "platform/events.hpp"
#include "qv/async/clock.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

namespace qv::app::capture {

inline constexpr std::int64_t kUiFeedTickMs = 250;

struct UiFeedOptions {
  std::shared_ptr<platform::UiEventSink> sink;
  std::function<bool()> observer_allowed;  // the capture gate's flag, read for every status
  LiveActivity live_activity;
  async::Clock* clock = nullptr;  // the ticker's clock; must outlive the task
};

// Subscribes to `bus` (and lets go of the handle) and runs until the bus closes.
[[nodiscard]] boost::asio::awaitable<void> run_capture_ui_feed(tiktok_capture::CaptureBus bus, UiFeedOptions options);

}  // namespace qv::app::capture
