// server_state/services/state_triggers.hpp - when the agent state is fetched again.
//
// A user signing in (or another user) clears the cache and asks for a refresh 2 s later; an
// "agent.update_available" on the server-message bus asks for one 2 s later unless one is
// pending; a 60 s ticker that finds the wall clock more than 120 s ahead of its last tick (the
// computer slept) logs "state.resumed" and asks for one; every 1800 s without a refresh the
// periodic one runs. Only one refresh is pending at a time, and none is fetched while nobody is
// signed in. Every refresh postpones the periodic one.
//
// Lives on: one task for the life of the process; ends when the user input or the bus closes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/control_channel/messages.hpp"
#include "server_state/services/state_service.hpp"

namespace qv::app::server_state {

struct TriggerTimes {
  std::int64_t period_ms = 1'800'000;
  std::int64_t debounce_ms = 2'000;
  std::int64_t tick_ms = 60'000;
  std::int64_t wake_gap_ms = 120'000;
};

struct StateTriggers {
  std::shared_ptr<StateService> service;
  async::Clock* clock = nullptr;
  std::optional<std::string> user;                         // signed in at start
  async::QueueReceiver<std::optional<std::string>> users;  // every later change of the user id
  async::BroadcastReceiver<control_channel::ServerMessage> bus;
  TriggerTimes times{};
};

[[nodiscard]] boost::asio::awaitable<void> run_state_triggers(StateTriggers triggers);

}  // namespace qv::app::server_state
