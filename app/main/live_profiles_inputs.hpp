// main/live_profiles_inputs.hpp - what the live profiles read of the agent state and the control
// channel.
//
// Each input is built over one source, so each can be tested alone; `control_inputs` takes the
// sources from the services the "server_state" step registered. A source that is not registered
// (a run without a session) leaves its input empty, and the live-profiles step then runs as with
// no agent state and an offline channel.
//
// Lives on: each waiting input is called by one task at a time, on the runtime.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "control/services/control_service.hpp"
#include "main/live_profiles_area.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/watch.hpp"
#include "qv/control_channel/messages.hpp"
#include "server_state/services/state_service.hpp"
#include "shell/managed_state.hpp"

namespace qv::app::main {

// The "live_actions" flag of the service's current document (false when absent); none before the
// first document.
[[nodiscard]] std::function<std::optional<bool>()> live_actions_now(
    std::shared_ptr<server_state::StateService> service);

// Registers one state listener now; each call waits for the flag of the next document that arrives
// after the registration (an unchanged answer brings none), none once the service is gone.
[[nodiscard]] std::function<boost::asio::awaitable<std::optional<bool>>()> live_actions_changes(
    server_state::StateService& service);

// Each call waits until the channel turns connected (WebSocket or long-poll) from not connected,
// which it starts as; false once the status watch closes.
[[nodiscard]] std::function<boost::asio::awaitable<bool>()> channel_connects(
    async::WatchReceiver<control::StatusMirror> status);

// Each call waits for the next "live_profiles.changed" on the server-message bus; other messages
// and those lost to a lag are skipped; false once the bus closes.
[[nodiscard]] std::function<boost::asio::awaitable<bool>()> profile_changes(
    async::BroadcastReceiver<control_channel::ServerMessage> bus);

// The game of the current live's latest game session, as id text.
[[nodiscard]] live_profiles::CurrentGameSource current_game_of(std::shared_ptr<control::LiveRegistry> registry);

[[nodiscard]] ControlInputs control_inputs(const shell::ManagedState& managed);

}  // namespace qv::app::main
