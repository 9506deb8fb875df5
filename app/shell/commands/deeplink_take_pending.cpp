// shell/commands/deeplink_take_pending.cpp - hand the pending route to the UI once.
#include "shell/commands/deeplink_take_pending.hpp"

#include <string>

namespace qv::app::shell {

std::expected<json::Value, platform::CommandError> deeplink_take_pending(PendingDeepLink& pending) {
  const std::optional<Route> route = pending.take();
  if (!route) return json::Value();
  return json::Value(std::string(route_name(*route)));
}

}  // namespace qv::app::shell
