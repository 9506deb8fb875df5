// qv/control_channel/client.hpp - the control channel client: one task keeping the cloud link.
//
// The client tries a WebSocket first and, after three failed attempts in a row, long-polls while
// retrying the WebSocket every `ws_retry_interval_ms`. It retries with jittered exponential
// backoff, publishes its `ConnectionStatus` on a watch, sends the messages queued through its
// handle, and publishes every decoded server message (but unknown types) on `inbound`.
//
//   ControlClient client(std::move(parts));
//   ClientHandle handle = client.handle();
//   runtime.spawn(client.run(), "control-client");
//   handle.send(Pong{5});
//   co_await handle.shutdown();   // close 1000 "logout", acknowledged within 5 s
//
// Lifecycle reports (lives, game sessions) that no transport took go to `unsent` in order;
// summaries, hellos and pongs queued while offline are dropped ("control.send.dropped").
// A refused token (401, close 4001) gets one immediate retry with a forced refresh; the same
// token refused again waits out the backoff, so a refresh that hands back the refused token
// never turns into a retry storm.
//
// Lives on: `run()` is one task; everything it owns is touched by that task only. The handle may
// be copied and used from any thread. Every timer runs on `parts.clock`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/watch.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/control_channel/ports.hpp"
#include "qv/control_channel/status.hpp"
#include "qv/control_channel/transport.hpp"

namespace qv::control_channel {

struct ClientConfig {
  std::string api_base;
  std::string agent_version;
  std::int64_t heartbeat_interval_ms = 30'000;
  std::int64_t watchdog_timeout_ms = 40'000;
  std::int64_t ws_retry_interval_ms = 30'000;
  std::int64_t backoff_unit_ms = 1'000;
  std::int64_t stable_after_ms = 30'000;
  std::uint64_t jitter_seed = 0;
  bool start_with_long_poll = false;
};

// Asks the client to stop; `ack` gets one value once it has.
struct ShutdownCommand {
  async::QueueSender<bool> ack;
};

using ClientCommand = std::variant<OutboundMessage, ShutdownCommand>;

struct ClientParts {
  ClientConfig config;
  async::Clock* clock = nullptr;
  std::shared_ptr<WsConnector> connector;
  std::shared_ptr<PollApi> api;
  std::shared_ptr<TokenSource> tokens;
  std::shared_ptr<SummaryProvider> summaries;
  std::shared_ptr<UnsentReports> unsent;  // may be null: unsent reports are then dropped
  async::BroadcastSender<ServerMessage> inbound;
};

class ClientHandle {
 public:
  ClientHandle(async::QueueSender<ClientCommand> queue, async::WatchReceiver<ConnectionStatus> status,
               async::Clock& clock)
      : queue_(std::move(queue)), status_(std::move(status)), clock_(&clock) {}

  // Queues the message; never waits. False once the client has ended.
  bool send(OutboundMessage message);
  // Asks the client to stop and waits at most 5 s for it to say so; at once when it has ended.
  [[nodiscard]] boost::asio::awaitable<void> shutdown();
  // The status watch (a copy: it keeps its own idea of what it has seen).
  [[nodiscard]] async::WatchReceiver<ConnectionStatus> status() const { return status_; }

 private:
  async::QueueSender<ClientCommand> queue_;
  async::WatchReceiver<ConnectionStatus> status_;
  async::Clock* clock_;
};

class ControlClient {
 public:
  explicit ControlClient(ClientParts parts);

  [[nodiscard]] ClientHandle handle() const;
  // The run loop; returns when the client was shut down or the session was revoked.
  [[nodiscard]] boost::asio::awaitable<void> run();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  // The queue's first sender; the handles are its copies. The queue counts as closed (a shutdown
  // nobody awaits) once this object and every handle are gone.
  std::optional<async::QueueSender<ClientCommand>> queue_;
};

}  // namespace qv::control_channel
