// server_state/services/state_triggers.cpp - the triggers' loop.
#include "server_state/services/state_triggers.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::server_state {
namespace {

constexpr log::Target kLog{"server_state"};

struct Pending {
  std::int64_t at_mono_ms = 0;
  RefreshTrigger trigger = RefreshTrigger::Session;
};

}  // namespace

boost::asio::awaitable<void> run_state_triggers(StateTriggers t) {
  async::Clock& clock = *t.clock;
  const TriggerTimes times = t.times;
  std::optional<std::string> user = std::move(t.user);
  std::optional<Pending> pending;
  if (user) pending = Pending{clock.mono_ms() + times.debounce_ms, RefreshTrigger::Session};
  std::int64_t periodic = clock.mono_ms() + times.period_ms;
  std::int64_t next_tick = clock.mono_ms() + times.tick_ms;
  std::int64_t last_tick_wall = clock.now_ms();

  for (;;) {
    const std::int64_t pending_at = pending ? pending->at_mono_ms : std::numeric_limits<std::int64_t>::max();
    const std::int64_t wake = std::min({periodic, pending_at, next_tick});
    auto picked = co_await async::select(t.users, t.bus, async::Deadline{clock, wake});
    if (picked.index() == 0) {
      std::optional<std::optional<std::string>> changed = std::move(std::get<0>(picked));
      if (!changed) co_return;
      if (*changed == user) continue;
      t.service->clear_cache();
      user = std::move(*changed);
      pending.reset();
      if (user) pending = Pending{clock.mono_ms() + times.debounce_ms, RefreshTrigger::Session};
      continue;
    }
    if (picked.index() == 1) {
      async::BroadcastItem<control_channel::ServerMessage> item = std::move(std::get<1>(picked));
      if (std::holds_alternative<async::Closed>(item)) co_return;
      const auto* message = std::get_if<control_channel::ServerMessage>(&item);
      if (message != nullptr && std::holds_alternative<control_channel::UpdateAvailable>(*message) && user && !pending) {
        pending = Pending{clock.mono_ms() + times.debounce_ms, RefreshTrigger::Push};
      }
      continue;
    }
    const std::int64_t now = clock.mono_ms();
    if (now >= next_tick) {
      const std::int64_t wall = clock.now_ms();
      if (wall - last_tick_wall > times.wake_gap_ms && user) {
        kLog.info("state.resumed");
        if (!pending) pending = Pending{now + times.debounce_ms, RefreshTrigger::Resume};
      }
      last_tick_wall = wall;
      next_tick = now + times.tick_ms;  // missed ticks are skipped
    }
    const bool pending_due = pending && now >= pending->at_mono_ms;
    if (!pending_due && now < periodic) continue;
    RefreshTrigger trigger = RefreshTrigger::Interval;
    if (pending_due) {
      trigger = pending->trigger;
      pending.reset();
    }
    if (user) {
      StateStatus refreshed = co_await t.service->refresh(trigger);
      static_cast<void>(refreshed);
    }
    periodic = clock.mono_ms() + times.period_ms;
  }
}

}  // namespace qv::app::server_state
