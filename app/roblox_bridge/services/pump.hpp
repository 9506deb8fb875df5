// roblox_bridge/services/pump.hpp - the event pump: live events and game sessions into the uplink.
//
// One task waits on three sources, trying them in an order that starts at a random one each
// round so that none starves: the capture bus (while it is open), the control channel's broadcast
// and a 1 s ticker (first tick at once, late ticks delivered one after the other). Every source
// first brings the uplink's live in step with the registry. A live event of the current live is
// queued for the active games, and the pump waits for that insert before it reads on, so a slow
// database slows capture down instead of losing events; an event of another live (a late one of
// a live that ended) is dropped, never relabelled as the current live's. Server messages, while
// the bridge runs: a "hello" confirms the live the control side reported in its hello and applies
// its Roblox sessions; a "summary.ack" confirms the oldest reported summary live and applies its
// sessions (both resume forbidden games); "roblox.session.started" adds its game;
// "roblox.session.ended" removes the game when it still runs under that session. While the
// bridge is off a "hello" reads the flag again; when that turns the bridge on, the same hello is
// then applied at once. The pump ends when the broadcast closes; a broadcast lag is logged
// ("roblox_bridge.server_lagged" with `lost`) and the skipped messages are lost.
//
// Lives on: the pump's task.
#pragma once

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "roblox_bridge/services/bridge.hpp"

namespace qv::app::roblox_bridge {

inline constexpr std::int64_t kPumpTickMs = 1'000;

struct PumpSources {
  std::optional<tiktok_capture::CaptureBus::Receiver> capture;  // none without live capture
  async::BroadcastReceiver<control_channel::ServerMessage> server;
  async::Clock* clock = nullptr;
};

[[nodiscard]] boost::asio::awaitable<void> bridge_pump_task(BridgeEnv env, PumpSources sources);

}  // namespace qv::app::roblox_bridge
