// roblox_bridge/services/bridge.hpp - switching the bridge on and off, and keeping its live in step.
//
// The bridge runs while the user is signed in and the server flag `roblox_bridge` is on. The
// bridge task reads the session watch at once and at every change: signed in, it reads the flag
// and applies it; signed out (or a password change pending), it switches the bridge off. A flag
// that could not be read (a failed request, an empty answer) leaves the bridge as it is, so a
// passing outage does not stop a running bridge; only a readable answer without the flag or with
// false switches it off. Enabling builds the uplink (`UplinkBuild` makes the outbox tables and the
// transport and logs its own failures) and syncs the live at once; disabling drops the uplink,
// which stops its workers, and keeps the outbox rows for a later uplink.
//
// `sync_live` brings the uplink's live in line with the live registry's: the live that ended is
// cleared, the new one set; it runs on enabling, on every tick, capture message and server message.
//
// Lives on: the bridge task and the pump (both may switch the bridge; the shared state's lock is
// never held across an uplink call or a wait).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/session_state.hpp"
#include "qv/async/watch.hpp"
#include "roblox_bridge/services/bridge_shared.hpp"

namespace qv::app::roblox_bridge {

// The server flag as one request read it.
enum class FlagRead : std::uint8_t {
  On,       // the answer holds the flag as true
  Off,      // the answer lacks the flag or holds false, or nobody is signed in
  Unknown,  // the request failed or answered nothing: the bridge stays as it is
};

struct BridgeEnv {
  std::shared_ptr<BridgeShared> shared;
  // The live registry's current live as lower-case UUID text; none without a live.
  std::function<std::optional<std::string>()> current_live;
  std::function<boost::asio::awaitable<FlagRead>()> read_flag;
  // A new uplink, or null after a logged failure ("roblox_bridge.schema_failed", "…http_failed").
  std::function<boost::asio::awaitable<std::shared_ptr<roblox_uplink::Uplink>>()> build_uplink;
};

[[nodiscard]] boost::asio::awaitable<void> apply_bridge_enabled(const BridgeEnv& env, bool enabled);
[[nodiscard]] boost::asio::awaitable<void> sync_live(const BridgeEnv& env);

// Ends when the session watch's sender is gone (the uplink, if any, stays).
[[nodiscard]] boost::asio::awaitable<void> bridge_task(BridgeEnv env, async::WatchReceiver<auth::SessionState> sessions);

}  // namespace qv::app::roblox_bridge
