// connectivity/commands/connectivity_commands.hpp - reading the status and asking for a probe.
//
// `connectivity_status` answers the current status in its JSON form (keys in declared order);
// `connectivity_retry` gives the retry signal and answers null at once.
//
// Lives on: any thread (stateless).
// Errors: none.
#pragma once

#include <expected>

#include "connectivity/monitor.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"

namespace qv::app::connectivity {

[[nodiscard]] std::expected<json::OrderedValue, platform::CommandError> connectivity_status(
    const ConnectivityMonitor& monitor);

[[nodiscard]] std::expected<json::Value, platform::CommandError> connectivity_retry(ConnectivityMonitor& monitor);

}  // namespace qv::app::connectivity
