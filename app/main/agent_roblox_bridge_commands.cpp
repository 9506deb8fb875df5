// main/agent_roblox_bridge_commands.cpp - the Roblox bridge's commands, over its managed states.
//
// The states are registered by the "roblox_bridge" step; a command that runs before it (or in a
// run without the bridge) answers "COMMON_INTERNAL".
#include "main/agent.hpp"
#include "main/with_service.hpp"
#include "roblox_bridge/commands/bridge_commands.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

// Builds a fresh error for each call, so the lambdas below can give the same answer for an absent
// state.
platform::CommandError missing_state() { return platform::CommandError::from_code("COMMON_INTERNAL"); }

}  // namespace

// The lambdas look their state up when the command runs, not at registration, so this may be
// called before the bridge's step. They hold `this`, so the agent must outlive the table's use of
// them.
void Agent::register_roblox_bridge_commands() {
  namespace rb = roblox_bridge;
  using platform::CommandError;
  using shell::async_command;
  using shell::sync_command;
  using shell::sync_command_with;

  table_.add_sync("roblox_bridge_status", sync_command([this]() -> std::expected<rb::BridgeStatus, CommandError> {
                    // The local pointer keeps the source alive until the command has read it.
                    const auto source = managed_.get<rb::BridgeStatusSource>();
                    if (!source) return std::unexpected(missing_state());
                    return rb::roblox_bridge_status(*source);
                  }));
  table_.add_sync("roblox_bridge_view_get", sync_command([this]() -> std::expected<rb::BridgeView, CommandError> {
                    const auto service = managed_.get<rb::ViewService>();
                    if (!service) return std::unexpected(missing_state());
                    return rb::roblox_bridge_view_get(*service);
                  }));
  // The pointer is handed on untested here, because `with_service` receives both the lookup's
  // result and the command to run on it.
  table_.add_async("roblox_bridge_view_refresh", async_command([this] {
                     return with_service<rb::BridgeView>(managed_.get<rb::ViewService>(), &rb::roblox_bridge_view_refresh);
                   }));
  // This one depends on the `VisibilityWatch`, not on the `ViewService`: registering the view
  // alone leaves this command answering the internal error.
  table_.add_sync("roblox_bridge_view_watch",
                  sync_command_with<rb::WatchArgs>(
                      [this](const rb::WatchArgs& args) -> std::expected<json::Value, CommandError> {
                        const auto watch = managed_.get<rb::VisibilityWatch>();
                        if (!watch) return std::unexpected(missing_state());
                        return rb::roblox_bridge_view_watch(*watch, args);
                      }));
}

}  // namespace qv::app::main
