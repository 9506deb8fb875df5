// server_state/services/channel_link.cpp - following the channel's status.
#include "server_state/services/channel_link.hpp"

namespace qv::app::server_state {
namespace {

using control_channel::ConnectionStatus;

void follow(const std::optional<ConnectionStatus>& status, connectivity::ConnectivityMonitor& monitor) {
  const bool connected = status && (status->kind == ConnectionStatus::Kind::ConnectedWs ||
                                    status->kind == ConnectionStatus::Kind::ConnectedLongPoll);
  const bool was = monitor.set_channel_connected(connected);
  if (was && !connected) monitor.request_retry();
}

}  // namespace

boost::asio::awaitable<void> link_channel_status(async::WatchReceiver<std::optional<ConnectionStatus>> status,
                                                 std::shared_ptr<connectivity::ConnectivityMonitor> monitor) {
  follow(status.get(), *monitor);
  for (;;) {
    std::optional<std::optional<ConnectionStatus>> next = co_await status.changed();
    if (!next) co_return;
    follow(*next, *monitor);
  }
}

}  // namespace qv::app::server_state
