// qv/control_channel/transport.hpp - the seams between the client's logic and the network.
//
// The client runs the hello exchange, the session, the heartbeat, the watchdog and long-poll mode
// itself; below these interfaces sit only sockets and HTTP requests: the Beast WebSocket
// (ws_transport.hpp), the control HTTP API (control_api.hpp), and scripted stand-ins in tests.
// A socket's incoming frames arrive on a queue filled by one reader of its own, so the client's
// races never cancel a read in the middle of a frame.
//
// Lives on: a socket belongs to the client task; connect, poll and post run in tasks the client
// spawns on its own executor and may be cancelled there.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/queue.hpp"
#include "qv/control_channel/error.hpp"
#include "qv/control_channel/messages.hpp"

namespace qv::control_channel {

// One item read from a WebSocket.
struct WsFrame {
  enum class Kind : std::uint8_t {
    Text,     // a text frame: `text`
    Close,    // the server's close frame: `close_code` when it had one
    End,      // end of stream or a read error
    Control,  // a binary frame or a protocol ping or pong: only proves the peer is alive
  };
  Kind kind = Kind::End;
  std::string text;
  std::optional<std::uint16_t> close_code;
};

class WsSocket {
 public:
  virtual ~WsSocket() = default;
  // Frames in arrival order; after Close or End nothing more comes.
  [[nodiscard]] virtual async::QueueReceiver<WsFrame>& frames() = 0;
  // Writes one text frame; false when the socket failed.
  [[nodiscard]] virtual boost::asio::awaitable<bool> send_text(std::string text) = 0;
  // Sends a close frame (failures ignored); no reply is awaited.
  [[nodiscard]] virtual boost::asio::awaitable<void> close(std::uint16_t code, std::string reason) = 0;
};

struct WsRequest {
  std::string url;                                           // "wss://host/v1/agent/control"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
};

class WsConnector {
 public:
  virtual ~WsConnector() = default;
  // Name resolution, TCP, TLS for wss, and the WebSocket handshake.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> connect(
      WsRequest request) = 0;
};

class PollApi {
 public:
  virtual ~PollApi() = default;
  // Waits up to `wait_s` (at most 25) seconds for server messages.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>> poll(
      std::string token, std::uint32_t wait_s) = 0;
  // Posts envelope texts; the answer may carry server messages.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>>
  post_messages(std::string token, std::vector<std::string> envelopes) = 0;
};

}  // namespace qv::control_channel
