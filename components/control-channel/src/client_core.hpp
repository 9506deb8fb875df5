// control_channel/src/client_core.hpp - the client task's state and the routines its parts share.
//
// The run loop (client.cpp), the WebSocket attempt and session (ws_logic.cpp) and long-poll mode
// (long_poll.cpp) work on one `ControlClient::Core`.
//
// Lives on: the client task; the token mutex guards only the compare-and-store of the token step.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/queue.hpp"
#include "qv/async/watch.hpp"
#include "qv/control_channel/backoff.hpp"
#include "qv/control_channel/client.hpp"
#include "qv/log/log.hpp"

namespace qv::control_channel {

inline constexpr log::Target kControlLog{"control"};

// Most messages one long-poll post carries.
inline constexpr std::size_t kPostBatch = 20;
// Most config versions in a hello and distinct game ids in a summary.
inline constexpr std::size_t kMaxListed = 50;
// The long-poll wait asked of the server, in seconds.
inline constexpr std::uint32_t kPollWaitS = 25;

struct ControlClient::Core {
  explicit Core(ClientParts p, async::QueueReceiver<ClientCommand> queue);

  ClientParts parts;
  async::Clock& clock;
  async::QueueReceiver<ClientCommand> queue;
  async::WatchSender<ConnectionStatus> status_tx;
  async::WatchReceiver<ConnectionStatus> status_rx;

  std::mutex token_mutex;  // guards last_token during the compare-and-store of the token step
  std::optional<std::string> last_token;
  // The refused token that already had its one immediate retry.
  std::optional<std::string> retried_token;

  Backoff backoff;
  std::uint32_t ws_failures = 0;
  bool force_refresh = false;
};

using Core = ControlClient::Core;

// How a WebSocket session ended.
struct SessionEnd {
  enum class Kind : std::uint8_t { ShutDown, Closed, Failed };
  Kind kind = Kind::Closed;
  std::optional<std::uint16_t> close_code;
  std::optional<ShutdownCommand> shutdown;
  std::int64_t lived_ms = 0;
};

// What long-poll mode ended with.
struct Revoked {};
using LongPollEnd = std::variant<std::unique_ptr<WsSocket>, Revoked, ShutdownCommand>;

// The token step: the source's token, refreshed when `force` and it equals the last one used.
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, SessionError>> current_token(Core& core, bool force);

// True when `token` was refused for the first time: it gets one immediate retry. The same token
// refused again is told to wait out the backoff.
[[nodiscard]] bool first_refusal(Core& core, const std::optional<std::string>& token);

void deliver_inbound(Core& core, ServerMessage message);
void log_sent(std::string_view kind);
[[nodiscard]] Hello build_hello(Core& core);
[[nodiscard]] Summary build_summary(Core& core);
void publish_status(Core& core, ConnectionStatus status);

// A command taken while no transport runs: lifecycle reports go back to `unsent`, the rest is
// dropped and logged "control.send.dropped".
void set_aside(Core& core, OutboundMessage message);
// Gives reports that could not be sent back to `unsent`; drops (and logs) everything else.
void set_aside_all(Core& core, std::vector<OutboundMessage> messages);

// `Offline` and a jittered wait; the queue is set aside meanwhile. A Shutdown ends the wait.
[[nodiscard]] boost::asio::awaitable<std::optional<ShutdownCommand>> backoff_wait(Core& core);

// One WebSocket attempt: connect, send the hello, read until the server's hello, all within the
// watchdog deadline counted from before name resolution.
[[nodiscard]] boost::asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> ws_connect(
    std::shared_ptr<Core> core, std::string token);

// Runs an open socket until it ends.
[[nodiscard]] boost::asio::awaitable<SessionEnd> ws_session(Core& core, std::unique_ptr<WsSocket> socket);

[[nodiscard]] boost::asio::awaitable<LongPollEnd> long_poll_mode(std::shared_ptr<Core> core);

// Writes one message as a text frame; an encoding failure is logged "control.encode_failed" and
// nothing is sent (that is not a socket failure). False when the socket failed.
[[nodiscard]] boost::asio::awaitable<bool> send_ws(WsSocket& socket, const OutboundMessage& message);

}  // namespace qv::control_channel
