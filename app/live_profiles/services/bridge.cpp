// live_profiles/services/bridge.cpp - arming, forwarding, the live game and the game watch.
#include "live_profiles/services/bridge.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

// Carries captured live events to the feed and keeps the active profile in step, through three
// coroutine loops. `run_bridge` hands bus events to `LiveBridge`, whose handlers share `started_`
// and `armed_` under one mutex and arm, disarm or fill the feed. `run_live_game` and
// `run_game_watch` work on `ActiveService` instead: one acts on the moment capture stops, the
// other polls for a new game.
constexpr log::Target kLog{"live_profiles"};

// Any state other than these two counts as running, so a newly added state would too.
bool capture_active(tiktok_capture::CaptureState state) {
  return state != tiktok_capture::CaptureState::Idle && state != tiktok_capture::CaptureState::Ended;
}

}  // namespace

// Reads `started_` without locking, so the caller must hold `mutex_`. Locking here would take a
// non-recursive mutex twice.
std::optional<text::Uuid> LiveBridge::current_live() const {
  if (std::optional<text::Uuid> registered = parts_.current_live_id()) return registered;
  return started_;
}

void LiveBridge::sync_armed_live() {
  const std::lock_guard lock(mutex_);
  const std::optional<text::Uuid> current = current_live();
  if (armed_ == current) return;
  // A change from live A to live B gives the feed a disarm and then an arm for B; a change to none
  // gives the disarm alone.
  if (armed_) parts_.feed->disarm_live();
  armed_ = current;
  if (current) parts_.feed->arm_live(current->to_string());
}

void LiveBridge::on_live_event(const tiktok_decoder::LiveEvent& event) {
  bool forward = parts_.test_mode && parts_.test_mode();
  // The lock ends with the lambda, because `sync_armed_live` below takes the same mutex.
  if (std::optional<text::Uuid> current = [&] {
        const std::lock_guard lock(mutex_);
        return current_live();
      }();
      current == event.live_id) {
    bool armed_for_it = false;
    {
      const std::lock_guard lock(mutex_);
      armed_for_it = armed_ == event.live_id;
    }
    if (!armed_for_it) sync_armed_live();
    forward = true;
  }
  if (!forward) return;
  if (!parts_.feed->push_event(event)) kLog.debug("live_profiles.bridge.mailbox_full");
}

void LiveBridge::on_event(const tiktok_capture::CaptureEvent& event) {
  std::visit(
      [this](const auto& item) {
        using E = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<E, tiktok_decoder::LiveEvent>) {
          on_live_event(item);
        } else if constexpr (std::is_same_v<E, tiktok_capture::LiveStarted>) {
          {
            const std::lock_guard lock(mutex_);
            started_ = item.live.live_id;
          }
          sync_armed_live();
        } else if constexpr (std::is_same_v<E, tiktok_capture::LiveEnded>) {
          // The old state is read before it is cleared, so the feed is disarmed only if a live was
          // armed.
          bool was_armed = false;
          {
            const std::lock_guard lock(mutex_);
            if (started_ == item.live_id) started_.reset();
            was_armed = armed_.has_value();
            armed_.reset();
          }
          if (was_armed) parts_.feed->disarm_live();
        }
      },
      event);
}

boost::asio::awaitable<void> run_bridge(tiktok_capture::CaptureBus::Receiver events, std::shared_ptr<LiveBridge> bridge,
                                        async::Clock& clock) {
  std::int64_t next_check = clock.mono_ms();
  for (;;) {
    // The deadline is absolute, so events do not postpone the check: with one due at 1500, events
    // at 1200 and 1400 leave it at 1500.
    auto got = co_await async::select(events, async::Deadline{clock, next_check});
    if (got.index() == 1) {
      bridge->sync_armed_live();
      next_check = clock.mono_deadline(kArmCheckMs);
      continue;
    }
    const std::optional<tiktok_capture::SharedCaptureEvent>& item = std::get<0>(got);
    if (!item) {
      kLog.info("live_profiles.bridge_closed");
      co_return;
    }
    bridge->on_event(**item);
  }
}

boost::asio::awaitable<void> run_live_game(tiktok_capture::CaptureBus::Receiver events,
                                           std::shared_ptr<ActiveService> active) {
  bool was_active = false;
  for (;;) {
    std::optional<tiktok_capture::SharedCaptureEvent> item = co_await events.recv();
    if (!item) co_return;
    const auto* status = std::get_if<tiktok_capture::CaptureStatus>(item->get());
    if (!status) continue;
    const bool now_active = capture_active(status->state);
    // Only the step from running to stopped counts. Running, Ended, Idle gives one stop, at Ended;
    // an Idle seen first gives none.
    const bool stopped = was_active && !now_active;
    was_active = now_active;
    if (!stopped || !active->live_game()) continue;
    const ActiveStatus cleared = co_await active->set_live_game(std::nullopt);
    static_cast<void>(cleared);
    kLog.info("live_profiles.live_game_cleared");
  }
}

// `last_` starts empty, so none, "a", "a", none answers false, true, false, true.
bool GameWatch::changed(std::optional<std::string> game_id) {
  if (game_id == last_) return false;
  last_ = std::move(game_id);
  return true;
}

boost::asio::awaitable<void> run_game_watch(CurrentGameSource current_game, std::shared_ptr<ActiveService> active,
                                            async::Clock& clock) {
  GameWatch watch;
  for (;;) {
    if (watch.changed(current_game())) {
      const ActiveStatus reconciled = co_await active->reconcile();
      static_cast<void>(reconciled);
    }
    // The pause starts after any reconcile has finished, so runs from this loop cannot overlap.
    co_await clock.sleep_for(kGameWatchMs);
  }
}

}  // namespace qv::app::live_profiles
