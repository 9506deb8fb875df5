// control_channel/src/ws_logic.cpp - the WebSocket attempt (hello exchange) and the open session.
#include <algorithm>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "client_core.hpp"
#include "qv/async/select.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/control_channel/ws_url.hpp"
#include "spawned.hpp"

namespace qv::control_channel {
namespace {

using ConnectResult = std::expected<std::unique_ptr<WsSocket>, WsError>;

// Holds the connector by shared pointer in its own frame, so the connector outlives an attempt
// that is still unwinding after `ws_connect` has given up on it.
boost::asio::awaitable<ConnectResult> connect_with(std::shared_ptr<WsConnector> connector, WsRequest request) {
  ConnectResult result = co_await connector->connect(std::move(request));
  co_return result;
}

// A CR or LF would end the header line early and turn the rest of the value into further header
// text; a NUL has no place in a header either. An empty value passes.
bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// A received text: decoded and delivered; a ping is answered first. False when the pong could
// not be written.
boost::asio::awaitable<bool> take_text(Core& core, WsSocket& socket, const std::string& text) {
  // A text that can't be decoded is logged and skipped. The result is still true, because the
  // socket itself works and the session should go on.
  auto decoded = decode_envelope(text);
  if (!decoded) {
    kControlLog.warn("control.message.invalid", {{"error", decoded.error().display()}});
    co_return true;
  }
  bool written = true;
  if (const auto* ping = std::get_if<Ping>(&*decoded)) {
    const OutboundMessage pong(Pong{ping->ts});
    written = co_await send_ws(socket, pong);
  }
  // `ping` points into `decoded`, so the pong has to be built before this move. The message is
  // delivered even when the pong could not be written.
  deliver_inbound(core, std::move(*decoded));
  co_return written;
}

}  // namespace

// False means only that the write failed, which callers treat as the end of the socket. A message
// that can't be encoded is logged and dropped with true, since ending the connection would not
// make it encodable.
boost::asio::awaitable<bool> send_ws(WsSocket& socket, const OutboundMessage& message) {
  auto text = encode_outbound(message);
  if (!text) {
    kControlLog.error("control.encode_failed", {{"kind", kind(message)}, {"error", text.error().display()}});
    co_return true;
  }
  const bool written = co_await socket.send_text(std::move(*text));
  if (written) log_sent(kind(message));
  co_return written;
}

// Connects, sends the hello and waits for the server's hello, all under one deadline. The socket
// is returned only after that answer has been delivered. The shared pointer in the frame keeps the
// core alive across every await, which makes the plain reference `c` valid.
boost::asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> ws_connect(std::shared_ptr<Core> core,
                                                                                     std::string token) {
  Core& c = *core;
  // Set once and not renewed by traffic: with a timeout of 45000 and a start at 1000, the hello
  // must arrive by 46000 even if connecting took 40000 of that.
  const std::int64_t deadline = c.clock.mono_ms() + c.parts.config.watchdog_timeout_ms;
  const std::string bearer = "Bearer " + token;
  const std::string agent = "Quorvane-Agent/" + c.parts.config.agent_version;
  if (!is_header_value(bearer) || !is_header_value(agent)) {
    co_return std::unexpected(WsError::network("invalid header value"));
  }
  WsRequest request{ws_url(c.parts.config.api_base),
                    {{"Authorization", bearer}, {"User-Agent", agent}, {"X-Request-Id", next_message_id().to_string()}}};
  const auto executor = co_await boost::asio::this_coro::executor;
  // Leaving this function destroys `connecting`, which cancels a connect that is still running;
  // that is how the deadline stops it.
  auto connecting = spawn_into(executor, connect_with(c.parts.connector, std::move(request)));
  auto connected = co_await async::select(connecting.result(), async::Deadline{c.clock, deadline});
  if (connected.index() == 1) co_return std::unexpected(WsError::watchdog());
  // Two layers to unwrap: an empty optional means the operation ended without a result, while a
  // filled one holds either the socket or the connect error.
  std::optional<ConnectResult> outcome = std::move(std::get<0>(connected));
  if (!outcome) co_return std::unexpected(WsError::network("connect abandoned"));
  if (!*outcome) co_return std::unexpected(std::move(outcome->error()));
  std::unique_ptr<WsSocket> socket = std::move(**outcome);

  // Messages are named before the await: GCC 12 destroys a temporary in a co_await operand twice.
  const OutboundMessage hello(build_hello(c));
  const bool hello_sent = co_await send_ws(*socket, hello);
  if (!hello_sent) co_return std::unexpected(WsError::closed(std::nullopt));
  for (;;) {
    auto item = co_await async::select(socket->frames(), async::Deadline{c.clock, deadline});
    if (item.index() == 1) co_return std::unexpected(WsError::watchdog());
    std::optional<WsFrame> frame = std::move(std::get<0>(item));
    if (!frame || frame->kind == WsFrame::Kind::End) co_return std::unexpected(WsError::closed(std::nullopt));
    if (frame->kind == WsFrame::Kind::Close) co_return std::unexpected(WsError::closed(frame->close_code));
    // Frames that carry no text only show that the peer is alive, which does not count as the
    // hello.
    if (frame->kind != WsFrame::Kind::Text) continue;
    auto decoded = decode_envelope(frame->text);
    if (!decoded) {
      kControlLog.warn("control.message.invalid", {{"error", decoded.error().display()}});
      continue;
    }
    if (const auto* ping = std::get_if<Ping>(&*decoded)) {
      const OutboundMessage pong(Pong{ping->ts});
      const bool pong_sent = co_await send_ws(*socket, pong);
      static_cast<void>(pong_sent);  // a failed pong shows up as the socket's end
    }
    // Must be read before the next line moves the message away.
    const bool is_hello = std::holds_alternative<ServerHello>(*decoded);
    deliver_inbound(c, std::move(*decoded));
    // Other messages that arrive ahead of the hello are delivered too, and the wait goes on.
    if (is_hello) co_return socket;
  }
}

// Runs an open socket until it closes, fails or is shut down, serving frames, queued commands and
// timers in one loop. Writes are awaited one after another here, so two never overlap on the
// socket. The core is held by reference and must outlive the session.
boost::asio::awaitable<SessionEnd> ws_session(Core& c, std::unique_ptr<WsSocket> socket) {
  const std::int64_t start = c.clock.mono_ms();
  publish_status(c, ConnectionStatus{ConnectionStatus::Kind::ConnectedWs, 0});
  kControlLog.info("control.connected");
  const auto& config = c.parts.config;
  std::int64_t next_beat = start + config.heartbeat_interval_ms;
  std::int64_t watchdog_at = start + config.watchdog_timeout_ms;
  // The duration is taken when this is called, so it includes any write or close awaited just
  // before.
  const auto end = [&](SessionEnd::Kind kind, std::optional<std::uint16_t> code = std::nullopt) {
    return SessionEnd{kind, code, std::nullopt, c.clock.mono_ms() - start};
  };
  for (;;) {
    // One timer serves both purposes by waking at the earlier of the two times; the code after the
    // select finds out which is due.
    auto picked = co_await async::select(socket->frames(), c.queue,
                                         async::Deadline{c.clock, std::min(next_beat, watchdog_at)});
    if (picked.index() == 0) {
      std::optional<WsFrame> frame = std::move(std::get<0>(picked));
      if (!frame || frame->kind == WsFrame::Kind::End) co_return end(SessionEnd::Kind::Closed);
      // Control and binary frames push the watchdog back as well as texts do. With a timeout of
      // 45000, a frame at 20000 moves it to 65000.
      watchdog_at = c.clock.mono_ms() + config.watchdog_timeout_ms;
      if (frame->kind == WsFrame::Kind::Close) {
        if (frame->close_code) {
          kControlLog.info("control.closed", {{"code", *frame->close_code}});
        } else {
          kControlLog.info("control.closed");
        }
        co_return end(SessionEnd::Kind::Closed, frame->close_code);
      }
      if (frame->kind != WsFrame::Kind::Text) continue;
      const bool alive = co_await take_text(c, *socket, frame->text);
      if (!alive) co_return end(SessionEnd::Kind::Closed);
      continue;
    }
    if (picked.index() == 1) {
      std::optional<ClientCommand> command = std::move(std::get<1>(picked));
      // A closed command queue ends the session like a shutdown, but then `ended.shutdown` stays
      // empty because there is no command to hand back.
      if (!command || std::holds_alternative<ShutdownCommand>(*command)) {
        std::string reason = "logout";
        co_await socket->close(1000, std::move(reason));
        SessionEnd ended = end(SessionEnd::Kind::ShutDown);
        if (command) ended.shutdown = std::move(std::get<ShutdownCommand>(*command));
        co_return ended;
      }
      OutboundMessage& message = std::get<OutboundMessage>(*command);
      const bool written = co_await send_ws(*socket, message);
      if (!written) {
        // `send_ws` took the message by const reference, so it is still whole after the failed
        // write and can be set aside. A summary from the heartbeat is not kept, as each one is
        // built afresh.
        set_aside(c, std::move(message));
        co_return end(SessionEnd::Kind::Closed);
      }
      continue;
    }
    const std::int64_t now = c.clock.mono_ms();
    // Checked before the heartbeat, so when both are due the session ends without another summary.
    if (now >= watchdog_at) {
      kControlLog.warn("control.watchdog");
      co_return end(SessionEnd::Kind::Failed);
    }
    if (now >= next_beat) {
      // Advances from the planned time, not from now, so late wake-ups don't add up: with a start
      // at 1000 and an interval of 30000, beats are due at 31000 and 61000 even if the first runs
      // at 31040.
      next_beat += config.heartbeat_interval_ms;
      const OutboundMessage summary(build_summary(c));
      const bool written = co_await send_ws(*socket, summary);
      if (!written) co_return end(SessionEnd::Kind::Closed);
    }
  }
}

}  // namespace qv::control_channel
