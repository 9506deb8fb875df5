// qv/tiktok_capture/browser/cdp_client.hpp - one DevTools Protocol connection to the agent's Chrome.
//
// `CdpClient::connect` opens the WebSocket "ws://127.0.0.1:{port}{path}" and starts two tasks on a
// strand of their own: a writer that sends queued requests one frame at a time, and a reader that
// matches replies to requests by id and queues every protocol event, in arrival order (a binary
// WebSocket frame event with its frame decoded already, see `FrameDecoder`). Requests
// are numbered from 1 on every connection. A call waits at most its time-out (10 s by default);
// a reply that comes later finds no waiter and is dropped. When the connection ends every waiting
// call fails with "{method}: conexión cerrada", later calls fail at once, and the event queue
// ends after the events already in it.
//
// Limits: one incoming message may hold at most `max_message_bytes` (a bigger one ends the
// connection); the event queue holds at most `event_capacity` events. When the reader finds it
// full the event is dropped and counted (`dropped_events`), so a stalled consumer never stops
// replies from arriving; the caller decides how to report the loss. The client writes no logs.
//
// Copies share one connection; the connection lives until Chrome closes it, and the reader keeps
// it alive even when every copy is gone. Time-outs run on the injected clock.
//
// Lives on: any task; calls may run concurrently from several tasks. The socket is touched only
// by the connection's own strand.
// Errors: qv::tiktok_capture::CaptureError ("cdp" with a message, "cdp_timeout" with the method).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/json/value.hpp"
#include "qv/tiktok_capture/browser/capture_error.hpp"
#include "qv/tiktok_capture/cdp_event.hpp"

namespace qv::tiktok_capture {

struct CdpOptions {
  std::int64_t default_timeout_ms = 10'000;
  // Chrome's biggest replies are page fetches of large bodies, which are cut at 10 MiB inside
  // the page; JSON escaping can grow such a body, hence the head room.
  std::size_t max_message_bytes = 64 * 1024 * 1024;
  std::size_t event_capacity = 100'000;
  // Bound on the TCP connect plus the WebSocket handshake (socket time, not the injected clock).
  std::int64_t connect_timeout_ms = 2'000;
};

using CdpEvents = async::QueueReceiver<CdpEvent>;

class CdpClient {
 public:
  // Connects on the awaiting task's executor. Fails with "cdp" and the socket's error text when
  // the URL is not a loopback "ws://" URL, the connection is refused or the handshake fails or
  // takes longer than `connect_timeout_ms`. `clock` must outlive the connection.
  [[nodiscard]] static boost::asio::awaitable<std::expected<CdpClient, CaptureError>> connect(std::string url,
                                                                                              async::Clock& clock,
                                                                                              CdpOptions options = {});

  // Sends {"id", "method", "params"[, "sessionId"]} and returns the reply's "result" (null when
  // absent). Failures: "{method}: conexión cerrada", "{method}: <error message>" (": error" when
  // the error has no text message), or cdp_timeout(method) after `timeout_ms`.
  [[nodiscard]] boost::asio::awaitable<std::expected<json::Value, CaptureError>> call_with_timeout(
      std::string method, json::Value params, std::optional<std::string> session_id, std::int64_t timeout_ms) const;
  // The same with the default time-out.
  [[nodiscard]] boost::asio::awaitable<std::expected<json::Value, CaptureError>> call(
      std::string method, json::Value params, std::optional<std::string> session_id = std::nullopt) const;

  // True once the connection has ended; never cleared.
  [[nodiscard]] bool is_closed() const noexcept;
  // The event queue's receiving end the first time; nothing afterwards.
  [[nodiscard]] std::optional<CdpEvents> take_events() const;
  // Every method sent on this connection, in ascending byte order.
  [[nodiscard]] std::vector<std::string> methods_used() const;
  // Events dropped because the event queue was full.
  [[nodiscard]] std::uint64_t dropped_events() const noexcept;

  struct State;

 private:
  explicit CdpClient(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Reads `events` until one arrives whose method is `method` and whose session id is `session_id`
// (true), or until `timeout_ms` passes or the queue ends (false). Every other event read meanwhile
// is appended to `backlog` in arrival order. Events already queued are read before the deadline
// is tested, so even a zero time-out finds them.
[[nodiscard]] boost::asio::awaitable<bool> wait_for_event(CdpEvents& events, std::deque<CdpEvent>& backlog,
                                                          std::string method, std::string session_id,
                                                          async::Clock& clock, std::int64_t timeout_ms);

}  // namespace qv::tiktok_capture
