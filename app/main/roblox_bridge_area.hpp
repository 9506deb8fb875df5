// main/roblox_bridge_area.hpp - the Roblox bridge in the agent: the "roblox_bridge" start-up step.
//
// `start` needs the auth service (the session and its tokens): without it the step answers a
// text and no part of the bridge starts. Otherwise it builds the shared bridge state, the mailbox
// view's cache with its visibility watch, registers the four managed states (`BridgeShared`, the
// `BridgeStatusSource` for the views and other areas, the `ViewService` and the
// `VisibilityWatch`), puts the bridge's live port into the control channel's slot, and spawns the
// bridge task (over the session watch), the event pump (over the capture bus when capture
// started, the server-message bus and a 1 s ticker) and the mailbox-view poller (30 s, emitting
// "roblox-bridge://view"). The live comes from the control service's registry when it runs.
//
// Lives on: the shell's main thread (start-up); the tasks on the runtime.
// Errors: `start` answers a text when the auth service is missing or the states were registered.
#pragma once

#include <cstdint>

#include "main/later_areas.hpp"
#include "roblox_bridge/services/status_poller.hpp"

namespace qv::app::main {

class ServiceRobloxBridge final : public AreaStart {
 public:
  explicit ServiceRobloxBridge(std::int64_t view_poll_ms = roblox_bridge::kViewPollPeriodMs)
      : view_poll_ms_(view_poll_ms) {}
  std::expected<void, std::string> start(StartupScope& scope) override;

 private:
  std::int64_t view_poll_ms_;
};

}  // namespace qv::app::main
