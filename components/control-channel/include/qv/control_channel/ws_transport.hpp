// qv/control_channel/ws_transport.hpp - the WebSocket connector over Boost.Beast.
//
// "wss" URLs go over TLS with the system's trusted roots (plus `extra_ca_file` when given), peer
// verification and host-name verification; plain "ws" is only ever used for a loopback host
// (127.0.0.1, ::1, localhost), which is how tests and a local stand-in reach the agent.
// Each socket has one reader task of its own that puts every frame on the socket's queue;
// protocol pings and pongs arrive there as `Control` frames, so they prove the peer alive.
// A message above 1 MiB ends the socket.
//
// Lives on: the socket and its reader run on the executor of the task that connected, which must
// be a strand (every task of qv::async::Runtime is), so the reader and the writes never overlap.
// Errors: WsError (Http for a refused upgrade, Network for the rest).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "qv/control_channel/transport.hpp"

namespace qv::control_channel {

struct WsTransportOptions {
  std::string extra_ca_file;                    // a PEM file of further trusted roots; empty: none
  std::size_t read_message_max = 1024 * 1024;
};

[[nodiscard]] std::shared_ptr<WsConnector> make_ws_connector(WsTransportOptions options = {});

}  // namespace qv::control_channel
