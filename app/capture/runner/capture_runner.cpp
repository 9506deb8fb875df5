// capture/runner/capture_runner.cpp - the runner's main loop and its status publication.
#include "capture/runner/capture_runner.hpp"

#include <string>
#include <utility>
#include <variant>

#include "capture/runner/runner_impl.hpp"
#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::capture {

namespace detail {
namespace {

using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;
using tiktok_capture::CdpEvent;
using tiktok_capture::PipelineInput;

constexpr log::Target kLog{"capture"};
constexpr std::int64_t kLostEventsReportMs = 1'000;

struct StopNow {};
struct EventsEnded {};
struct TickDue {};
using Wake = std::variant<StopNow, CdpEvent, EventsEnded, TickDue>;

LifecycleInput to_input(const PipelineInput& in) {
  switch (in.kind) {
    case PipelineInput::Kind::WsCreated:
      return input::WsCreated{};
    case PipelineInput::Kind::Frame:
      return input::Frame{};
    case PipelineInput::Kind::WsClosed:
      return input::WsClosed{};
    case PipelineInput::Kind::Control:
      return input::Control{in.control};
    case PipelineInput::Kind::ChromeLost:
      return input::ChromeLost{in.crashed};
  }
  return input::Tick{};
}

Wake from_event(std::optional<CdpEvent> event) {
  if (!event) return EventsEnded{};
  return std::move(*event);
}

// The first of the stop signal (when still open), the tick and the next event (when a stream is
// held); the stop signal is looked at first, the other two in the order `events_first` says.
boost::asio::awaitable<Wake> next_wake(StopReceiver* stop, std::optional<DevToolsEvents>& events, async::Clock& clock,
                                       std::int64_t tick_at_ms, bool events_first) {
  if (stop != nullptr && events && events_first) {
    auto got = co_await async::select(*stop, *events, async::Deadline{clock, tick_at_ms});
    if (got.index() == 0) co_return StopNow{};
    if (got.index() == 1) co_return from_event(std::move(std::get<1>(got)));
    co_return TickDue{};
  }
  if (stop != nullptr && events) {
    auto got = co_await async::select(*stop, async::Deadline{clock, tick_at_ms}, *events);
    if (got.index() == 0) co_return StopNow{};
    if (got.index() == 2) co_return from_event(std::move(std::get<2>(got)));
    co_return TickDue{};
  }
  if (stop != nullptr) {
    auto got = co_await async::select(*stop, async::Deadline{clock, tick_at_ms});
    if (got.index() == 0) co_return StopNow{};
    co_return TickDue{};
  }
  if (events && events_first) {
    auto got = co_await async::select(*events, async::Deadline{clock, tick_at_ms});
    if (got.index() == 0) co_return from_event(std::move(std::get<0>(got)));
    co_return TickDue{};
  }
  if (events) {
    auto got = co_await async::select(async::Deadline{clock, tick_at_ms}, *events);
    if (got.index() == 1) co_return from_event(std::move(std::get<1>(got)));
    co_return TickDue{};
  }
  co_await clock.sleep_until(tick_at_ms);
  co_return TickDue{};
}

bool finished(CaptureState state) { return state == CaptureState::Idle || state == CaptureState::Ended; }

std::string lost_events_text(std::uint64_t count) {
  return "se perdieron " + std::to_string(count) + " eventos de Chrome";
}

}  // namespace

Runner::Runner(RunnerContext context)
    : context_(std::move(context)),
      clock_(*context_.clock),
      machine_(context_.observer, context_.unique_id, context_.settings.tiktok_origin),
      pipeline_(context_.bus, clock_,
                tiktok_capture::LiveTracker(context_.settings.cloud_base_url, context_.unique_id.value_or(""),
                                            context_.observer)) {}

boost::asio::awaitable<CaptureStatus> Runner::run(StopReceiver stop) {
  Inputs inputs;
  inputs.emplace_back(input::Start{});
  bool stop_open = true;
  bool events_first = true;
  std::int64_t tick_at_ms = clock_.mono_ms();
  for (;;) {
    co_await drain(inputs);
    if (finished(machine_.state())) break;
    if (note_lost_events()) co_await set_capture_state("events_lost");
    if (!backlog_.empty()) {
      const CdpEvent event = std::move(backlog_.front());
      backlog_.pop_front();
      co_await dispatch(event, inputs);
      continue;
    }
    Wake wake = co_await next_wake(stop_open ? &stop : nullptr, events_, clock_, tick_at_ms, events_first);
    events_first = !events_first;
    if (std::holds_alternative<StopNow>(wake)) {
      stop_open = false;
      inputs.emplace_back(input::Stop{});
    } else if (auto* event = std::get_if<CdpEvent>(&wake)) {
      co_await dispatch(*event, inputs);
    } else if (std::holds_alternative<EventsEnded>(wake)) {
      co_await on_events_ended(inputs);
    } else {
      // Ticks missed while the runner was busy are skipped, not replayed.
      const std::int64_t now = clock_.mono_ms();
      while (tick_at_ms <= now) tick_at_ms += kRunnerTickMs;
      std::vector<tiktok_decoder::LiveEvent> due = tiktok_capture::capture_pipeline_tick(pipeline_);
      co_await tiktok_capture::publish_events(pipeline_, std::move(due));
      inputs.emplace_back(input::Tick{});
    }
  }
  co_await close();
  co_await set_capture_state("finished");
  co_return last_published_.value_or(snapshot());
}

boost::asio::awaitable<void> Runner::drain(Inputs& inputs) {
  while (!inputs.empty()) {
    const LifecycleInput in = std::move(inputs.front());
    inputs.pop_front();
    const std::vector<LifecycleEffect> effects = machine_.handle(in, clock_.mono_ms());
    co_await set_capture_state(input_name(in));
    for (const LifecycleEffect& effect : effects) co_await execute(effect, inputs);
  }
}

boost::asio::awaitable<void> Runner::dispatch(const CdpEvent& event, Inputs& inputs) {
  pipeline_.state = machine_.state();
  const std::vector<PipelineInput> produced = co_await tiktok_capture::capture_pipeline_dispatch(pipeline_, event);
  for (const PipelineInput& in : produced) inputs.push_back(to_input(in));
}

boost::asio::awaitable<void> Runner::on_events_ended(Inputs& inputs) {
  events_.reset();
  bool crashed = false;
  if (browser_) {
    const ChromeExit exit = co_await browser_->wait_for_exit(kChromeExitWaitMs);
    crashed = exit == ChromeExit::Failed;
  }
  inputs.emplace_back(input::ChromeLost{crashed});
}

CaptureStatus Runner::snapshot() {
  if (!machine_.observer() && machine_.unique_id()) pipeline_.tracker.unique_id = *machine_.unique_id();
  CaptureStatus status;
  status.unique_id = machine_.unique_id();
  status.account = machine_.account();
  status.live = pipeline_.tracker.open_live;
  status.last_error = machine_.last_error();
  if (!status.last_error && events_lost_ > 0) status.last_error = lost_events_text(events_lost_);
  status.ownership = machine_.ownership();
  status.counters = pipeline_.tracker.counters;
  status.observer = machine_.observer();
  status.no_session_warning = machine_.no_session_warning();
  status.state = machine_.state();
  status.reconnect_attempt = machine_.reconnect_attempt();
  return status;
}

bool Runner::note_lost_events() {
  const std::uint64_t dropped = browser_ ? browser_->dropped_events() : dropped_seen_;
  if (dropped > dropped_seen_) {
    events_lost_ += dropped - dropped_seen_;
    lost_unreported_ += dropped - dropped_seen_;
    dropped_seen_ = dropped;
  }
  if (lost_unreported_ == 0) return false;
  const std::int64_t now = clock_.mono_ms();
  if (lost_reported_at_ms_ && now - *lost_reported_at_ms_ < kLostEventsReportMs) return false;
  kLog.warn("capture.devtools.events_lost", {{"count", lost_unreported_}, {"total", events_lost_}});
  lost_reported_at_ms_ = now;
  lost_unreported_ = 0;
  return true;
}

boost::asio::awaitable<void> Runner::set_capture_state(std::string_view reason) {
  CaptureStatus status = snapshot();
  context_.status->set(status);
  if (browser_) context_.methods->add(browser_->methods_used());
  if (last_published_ && *last_published_ == status) co_return;
  const CaptureState before = last_published_ ? last_published_->state : CaptureState::Idle;
  if (before != status.state) {
    kLog.info("capture.state.changed", {{"from", tiktok_capture::as_str(before)},
                                        {"to", tiktok_capture::as_str(status.state)},
                                        {"reason", reason}});
  }
  last_published_ = status;
  tiktok_capture::CaptureEvent message(std::move(status));
  co_await pipeline_.bus.publish(std::move(message));
}

}  // namespace detail

boost::asio::awaitable<tiktok_capture::CaptureStatus> capture_runner_task(RunnerContext context, StopReceiver stop) {
  detail::Runner runner(std::move(context));
  co_return co_await runner.run(std::move(stop));
}

}  // namespace qv::app::capture
