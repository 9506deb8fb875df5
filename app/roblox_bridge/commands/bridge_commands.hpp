// roblox_bridge/commands/bridge_commands.hpp - the UI commands of the Roblox bridge.
//
// `roblox_bridge_status` answers the agent's own picture of the bridge (`BridgeStatus`);
// `roblox_bridge_view_get` the mailbox view from the cache, with no request;
// `roblox_bridge_view_refresh` the view after one fetch (a failed fetch shows inside the view);
// `roblox_bridge_view_watch` {"visible": bool} tells the poller whether the view is shown and
// answers null. None of them fails on its own.
//
// Lives on: the command's task.
// Errors: none of their own (a missing service is the caller's "COMMON_INTERNAL").
#pragma once

#include <expected>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "roblox_bridge/services/status_poller.hpp"
#include "roblox_bridge/services/view_service.hpp"

namespace qv::app::roblox_bridge {

struct WatchArgs {
  bool visible = false;
};

constexpr auto json_shape(std::type_identity<WatchArgs>) {
  return json::record<WatchArgs>("WatchArgs", json::field("visible", &WatchArgs::visible));
}

[[nodiscard]] std::expected<BridgeStatus, platform::CommandError> roblox_bridge_status(const BridgeStatusSource& source);
[[nodiscard]] std::expected<BridgeView, platform::CommandError> roblox_bridge_view_get(const ViewService& service);
[[nodiscard]] boost::asio::awaitable<std::expected<BridgeView, platform::CommandError>> roblox_bridge_view_refresh(
    ViewService& service);
[[nodiscard]] std::expected<json::Value, platform::CommandError> roblox_bridge_view_watch(VisibilityWatch& watch,
                                                                                          const WatchArgs& args);

}  // namespace qv::app::roblox_bridge
