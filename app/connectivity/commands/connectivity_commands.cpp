// connectivity/commands/connectivity_commands.cpp - the two monitor commands.
#include "connectivity/commands/connectivity_commands.hpp"

namespace qv::app::connectivity {

std::expected<json::OrderedValue, platform::CommandError> connectivity_status(const ConnectivityMonitor& monitor) {
  return status_json(monitor.status());
}

std::expected<json::Value, platform::CommandError> connectivity_retry(ConnectivityMonitor& monitor) {
  monitor.request_retry();
  return json::Value(nullptr);
}

}  // namespace qv::app::connectivity
