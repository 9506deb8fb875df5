// qv/tiktok_capture/live_lifecycle.cpp - lives opening and closing, event publication and the tick duties.
#include "live_lifecycle.hpp"

#include <string>
#include <utility>

namespace qv::tiktok_capture {

using tiktok_decoder::FrameTime;
using tiktok_decoder::LiveEvent;

// Replaces the open live without announcing its end, so a caller that may have one open runs
// publish_live_ended first. The tracker is fully updated before the publish, which can suspend on
// a full subscriber queue.
boost::asio::awaitable<void> detail::start_live(PipelineContext& context, std::uint64_t room_id, FrameTime time) {
  LiveTracker& tracker = context.tracker;
  const text::Uuid live_id = tracker.live_ids.v7();
  // Room 0 becomes "0", the text that accept_room and opens_live take as an unknown room.
  const std::string room = std::to_string(room_id);
  kCaptureLog.info("capture.live.started",
            {{"live_id", live_id.to_string()}, {"room_id", room}, {"observer", tracker.observer}});
  tracker.counters = {};
  tracker.open_live = LiveInfo{room, tracker.unique_id, live_id, time.wall_ms, tracker.observer};
  // Arguments of a co_await are built as named values first: GCC 12 mishandles temporaries there.
  CaptureEvent started = LiveStarted{*tracker.open_live};
  co_await context.bus.publish(std::move(started));
}

// Not a coroutine itself: the caller awaits the bus's publish directly, one coroutine fewer per event.
boost::asio::awaitable<void> detail::publish_event(PipelineContext& context, LiveEvent& event) {
  // Must precede the move below, which leaves `event` without its contents. As this is a plain
  // function, counting happens at the call and only the publishing waits for the await.
  context.tracker.counters.apply(event);
  SharedCaptureEvent captured = std::make_shared<const CaptureEvent>(std::in_place_type<LiveEvent>, std::move(event));
  return context.bus.publish(std::move(captured));
}

// Takes the vector by value so that the coroutine owns the events while it is suspended. They go
// out one after another, in vector order.
boost::asio::awaitable<void> publish_events(PipelineContext& context, std::vector<LiveEvent> events) {
  for (LiveEvent& event : events) {
    co_await detail::publish_event(context, event);
  }
}

// Only collects what is due, expired streaks first and then the viewer event: nothing is counted
// or published here. Without an open live there is nothing to do and the normalizer is not
// touched.
std::vector<LiveEvent> capture_pipeline_tick(PipelineContext& context) {
  LiveTracker& tracker = context.tracker;
  if (!tracker.open_live) return {};
  const FrameTime now{context.clock->now_ms(), context.clock->mono_ms()};
  std::vector<LiveEvent> events = tracker.normalizer.expire_streaks(now);
  if (auto viewers = tracker.normalizer.viewers_due(tracker.open_live->live_id, now)) {
    events.push_back(std::move(*viewers));
  }
  return events;
}

boost::asio::awaitable<void> publish_live_ended(PipelineContext& context, EndReason reason, std::int64_t ended_at_ms) {
  LiveTracker& tracker = context.tracker;
  if (!tracker.open_live) co_return;
  // The live is taken out before the first await, so a second call made while this one is
  // suspended finds none open and returns: one live gets one LiveEnded.
  const LiveInfo live = std::move(*tracker.open_live);
  tracker.open_live.reset();

  // Closing the streaks can yield last events. They pass through publish_events, so the totals
  // logged below include them and subscribers get them before LiveEnded.
  std::vector<LiveEvent> notices = tracker.normalizer.close_streaks(FrameTime{ended_at_ms, context.clock->mono_ms()});
  co_await publish_events(context, std::move(notices));
  const tiktok_decoder::LiveCounters& c = tracker.counters;
  detail::kCaptureLog.info("capture.live.ended", {{"live_id", live.live_id.to_string()},
                                           {"reason", as_str(reason)},
                                           {"diamonds", c.diamonds},
                                           {"gifts", c.gifts},
                                           {"likes", c.likes},
                                           {"comments", c.comments},
                                           {"viewers", c.viewers},
                                           {"follows", c.follows},
                                           {"shares", c.shares},
                                           {"subscribes", c.subscribes}});
  // Only after close_streaks, which needs the state that this discards; the next live starts from
  // a fresh normalizer.
  tracker.normalizer.reset();
  CaptureEvent ended = LiveEnded{live.live_id, ended_at_ms, reason};
  co_await context.bus.publish(std::move(ended));
}

}  // namespace qv::tiktok_capture
