// server_state/services/channel_link.hpp - the control channel's status in the connectivity monitor.
//
// For the current status and every change: the monitor's channel-connected flag is set when the
// channel runs over WebSocket or long-poll and cleared otherwise; losing the channel wakes the
// monitor's probe loop once. Ends when the status watch closes.
//
// Lives on: one task for the life of the process.
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "connectivity/monitor.hpp"
#include "qv/async/watch.hpp"
#include "qv/control_channel/status.hpp"

namespace qv::app::server_state {

[[nodiscard]] boost::asio::awaitable<void> link_channel_status(
    async::WatchReceiver<std::optional<control_channel::ConnectionStatus>> status,
    std::shared_ptr<connectivity::ConnectivityMonitor> monitor);

}  // namespace qv::app::server_state
