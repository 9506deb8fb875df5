// roblox_bridge/commands/bridge_commands.cpp - status, view and visibility for the UI.
#include "roblox_bridge/commands/bridge_commands.hpp"

namespace qv::app::roblox_bridge {

// Each command forwards to the object it is given and returns the plain result as the success side
// of std::expected, so no CommandError is created here.
std::expected<BridgeStatus, platform::CommandError> roblox_bridge_status(const BridgeStatusSource& source) {
  return source.bridge_status();
}

std::expected<BridgeView, platform::CommandError> roblox_bridge_view_get(const ViewService& service) {
  return service.build_view();
}

boost::asio::awaitable<std::expected<BridgeView, platform::CommandError>> roblox_bridge_view_refresh(
    ViewService& service) {
  // The service is held by reference across the suspension, so it must outlive the awaitable.
  co_return co_await service.refresh_view();
}

std::expected<json::Value, platform::CommandError> roblox_bridge_view_watch(VisibilityWatch& watch,
                                                                            const WatchArgs& args) {
  watch.set(args.visible);
  return json::Value(nullptr);
}

}  // namespace qv::app::roblox_bridge
