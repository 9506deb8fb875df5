// capture/ui_feed.cpp - the feed's loop: bus messages, the 250 ms ticker, batching and emitting.
#include "capture/ui_feed.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "capture/feed_item.hpp"
#include "qv/async/select.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {
namespace {

using tiktok_capture::CaptureBus;
using tiktok_capture::SharedCaptureEvent;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;

struct Tick {};
// A bus message (nullopt once the bus has closed), or a tick.
using FeedInput = std::variant<std::optional<SharedCaptureEvent>, Tick>;

boost::asio::awaitable<CaptureBus::Receiver> subscribe_to(CaptureBus bus) { co_return co_await bus.subscribe(); }

class UiFeed {
 public:
  explicit UiFeed(UiFeedOptions options) : options_(std::move(options)) {}

  // True while the feed should go on.
  bool handle(const std::optional<SharedCaptureEvent>& message) {
    if (!message) return false;
    std::visit([this](const auto& payload) { on_message(payload); }, **message);
    return true;
  }

  void on_tick() {
    if (!pending_.empty()) {
      std::vector<FeedItem> items = std::exchange(pending_, {});
      platform::emit_event(*options_.sink, "capture://events", items);
    }
    if (dirty_) emit_status();
  }

 private:
  void on_message(const tiktok_decoder::LiveEvent& event) {
    counters_.apply(event);
    pending_.push_back(FeedItem::from(event));
    dirty_ = true;
  }
  void on_message(const tiktok_capture::LiveStarted&) {
    options_.live_activity.set(true);
    counters_ = {};
    dirty_ = true;
  }
  void on_message(const tiktok_capture::LiveEnded&) {
    options_.live_activity.set(false);
    dirty_ = true;
  }
  void on_message(const CaptureStatus& status) {
    if (status.state == CaptureState::Idle || status.state == CaptureState::Ended) options_.live_activity.set(false);
    snapshot_ = status;
    emit_status();
  }

  void emit_status() {
    CaptureStatus shown = snapshot_;
    shown.counters = counters_;
    const bool observer_allowed = options_.observer_allowed && options_.observer_allowed();
    platform::emit_event(*options_.sink, "capture://status",
                         tiktok_capture::CaptureStatusView::from(shown, observer_allowed));
    dirty_ = false;
  }

  UiFeedOptions options_;
  CaptureStatus snapshot_;
  tiktok_decoder::LiveCounters counters_;
  std::vector<FeedItem> pending_;
  bool dirty_ = false;
};

// The next input, looking at the bus first when `bus_first`, else at the ticker.
boost::asio::awaitable<FeedInput> next_input(CaptureBus::Receiver& receiver, async::Clock& clock,
                                             std::int64_t tick_at_ms, bool bus_first) {
  if (bus_first) {
    auto got = co_await async::select(receiver, async::Deadline{clock, tick_at_ms});
    if (got.index() == 0) co_return FeedInput(std::move(std::get<0>(got)));
    co_return FeedInput(Tick{});
  }
  auto got = co_await async::select(async::Deadline{clock, tick_at_ms}, receiver);
  if (got.index() == 1) co_return FeedInput(std::move(std::get<1>(got)));
  co_return FeedInput(Tick{});
}

}  // namespace

boost::asio::awaitable<void> run_capture_ui_feed(CaptureBus bus, UiFeedOptions options) {
  CaptureBus::Receiver receiver = co_await subscribe_to(std::move(bus));
  async::Clock& clock = *options.clock;
  UiFeed feed(std::move(options));
  std::int64_t tick_at_ms = clock.mono_ms();
  bool bus_first = true;
  for (;;) {
    FeedInput input = co_await next_input(receiver, clock, tick_at_ms, bus_first);
    bus_first = !bus_first;
    if (std::holds_alternative<Tick>(input)) {
      // A tick missed while busy fires right after; the schedule keeps its 250 ms steps.
      tick_at_ms += kUiFeedTickMs;
      feed.on_tick();
      continue;
    }
    if (!feed.handle(std::get<0>(input))) co_return;
  }
}

}  // namespace qv::app::capture
