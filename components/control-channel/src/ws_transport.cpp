// control_channel/src/ws_transport.cpp - the Beast WebSocket: connect, one reader task, writes.
#include "qv/control_channel/ws_transport.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "endpoint.hpp"
#include "tls_context.hpp"

namespace qv::control_channel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Makes each operation return its error code as a value, so failures are handled by the checks
// after each await instead of by exceptions.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
// Bounds how many frames wait for the session; the reader awaits room in the queue before it reads
// on.
constexpr std::size_t kFrameQueue = 64;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// The stream and the TLS context it needs, shared by the socket and its reader.
template <class Stream>
struct Connection {
  // The TLS stream keeps a reference to the context, so the context is built in place first and
  // neither is moved afterwards.
  Connection(const asio::any_io_executor& executor, const WsTransportOptions& options) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      context.emplace(make_tls_context(options.extra_ca_file));
      stream.emplace(executor, *context);
    } else {
      stream.emplace(executor);
    }
  }
  std::optional<asio::ssl::context> context;  // declared first: the stream refers to it
  std::optional<Stream> stream;
  bool closing = false;  // a close frame went out; the close handshake owns the end
};

// Turns each read into one frame and stops after a Close or End frame, or once the receiver is
// gone. Its shared pointer keeps the stream alive while a read is pending, even if the socket
// object has been destroyed.
template <class Stream>
asio::awaitable<void> read_frames(std::shared_ptr<Connection<Stream>> connection, async::QueueSender<WsFrame> out) {
  Stream& ws = *connection->stream;
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, bytes] = co_await ws.async_read(buffer, kAsTuple);
    WsFrame frame;
    if (ec == websocket::error::closed) {
      frame.kind = WsFrame::Kind::Close;
      // A peer may close without giving a code; `close_code` then stays empty instead of holding a
      // zero.
      if (ws.reason().code != websocket::close_code::none) frame.close_code = static_cast<std::uint16_t>(ws.reason().code);
    } else if (ec) {
      frame.kind = WsFrame::Kind::End;
    } else if (ws.got_text()) {
      frame.kind = WsFrame::Kind::Text;
      frame.text = beast::buffers_to_string(buffer.data());
    } else {
      // A binary message is passed on as Control: its content is dropped, but it still counts as a
      // sign of life for the watchdog.
      frame.kind = WsFrame::Kind::Control;
    }
    // Worked out before the frame is moved into the queue.
    const bool last = frame.kind == WsFrame::Kind::Close || frame.kind == WsFrame::Kind::End;
    const bool sent = co_await out.send(std::move(frame));
    if (!sent || last) co_return;
  }
}

// Sends the close frame and waits for the peer's answer in the background, so a silent peer never
// holds up the caller; the stream's own close timeout ends the wait at the latest.
template <class Stream>
asio::awaitable<void> close_in_background(std::shared_ptr<Connection<Stream>> connection,
                                          websocket::close_reason reason) {
  auto [ec] = co_await connection->stream->async_close(reason, kAsTuple);
  static_cast<void>(ec);
}

template <class Stream>
class BeastSocket final : public WsSocket {
 public:
  BeastSocket(std::shared_ptr<Connection<Stream>> connection, async::QueueReceiver<WsFrame> frames)
      : connection_(std::move(connection)), frames_(std::move(frames)) {}
  ~BeastSocket() override {
    // Ends the reader: its next frame finds the queue closed. Without a close handshake under way
    // the connection is cut at once, which also ends a read that is waiting.
    frames_.close();
    // The background close holds the connection itself, so the stream outlives this object until
    // the handshake ends or times out.
    if (connection_->closing) return;
    beast::error_code ignored;
    beast::get_lowest_layer(*connection_->stream).socket().close(ignored);
  }

  async::QueueReceiver<WsFrame>& frames() override { return frames_; }

  // `text` lives in this coroutine's frame, so the buffer stays valid for the whole write. Beast
  // allows one write at a time, so a caller must await each call before making the next.
  asio::awaitable<bool> send_text(std::string text) override {
    Stream& ws = *connection_->stream;
    ws.text(true);
    auto [ec, written] = co_await ws.async_write(asio::buffer(text), kAsTuple);
    co_return !ec;
  }

  asio::awaitable<void> close(std::uint16_t code, std::string reason) override {
    if (connection_->closing) co_return;
    // Set before the task is spawned, so that a destructor running right after `close` leaves the
    // connection to the handshake, and a second `close` does nothing.
    connection_->closing = true;
    const websocket::close_reason frame(static_cast<websocket::close_code>(code), reason);
    const auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, close_in_background<Stream>(connection_, frame), [](const std::exception_ptr&) {});
  }

 private:
  std::shared_ptr<Connection<Stream>> connection_;
  async::QueueReceiver<WsFrame> frames_;
};

// Resolves, connects, does the TLS handshake for secure endpoints and then the WebSocket upgrade;
// the first failing step ends the attempt with its error. `endpoint` and `options` are references,
// so the caller must keep both alive until this finishes.
template <class Stream>
asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> open(const Endpoint& endpoint, WsRequest request,
                                                                        const WsTransportOptions& options) {
  const auto executor = co_await asio::this_coro::executor;
  auto connection = std::make_shared<Connection<Stream>>(executor, options);
  Stream& ws = *connection->stream;

  tcp::resolver resolver(executor);
  auto [resolve_error, found] = co_await resolver.async_resolve(endpoint.host, endpoint.port, kAsTuple);
  if (resolve_error) co_return std::unexpected(WsError::network(resolve_error.message()));
  auto [connect_error, reached] = co_await beast::get_lowest_layer(ws).async_connect(found, kAsTuple);
  if (connect_error) co_return std::unexpected(WsError::network(connect_error.message()));

  if constexpr (std::is_same_v<Stream, TlsStream>) {
    auto& tls_stream = ws.next_layer();
    // The name goes out in the first handshake message, so it has to be set before the handshake.
    if (!set_server_name(tls_stream.native_handle(), endpoint.host)) {
      co_return std::unexpected(WsError::network("server name rejected"));
    }
    // Peer verification checks the certificate chain; this adds the check that the certificate was
    // issued for this host.
    tls_stream.set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
    auto [tls_error] = co_await tls_stream.async_handshake(asio::ssl::stream_base::client, kAsTuple);
    if (tls_error) co_return std::unexpected(WsError::network(tls_error.message()));
  }

  auto [frames_tx, frames_rx] = async::bounded<WsFrame>(kFrameQueue);
  ws.read_message_max(options.read_message_max);
  // Supplies the handshake and close time limits of the stream, among them the one that ends
  // `close_in_background` when a peer stays silent.
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  // Runs while the upgrade request is being built, so it must be installed before the handshake.
  // `set` replaces an earlier field of the same name.
  ws.set_option(websocket::stream_base::decorator([headers = std::move(request.headers)](websocket::request_type& req) {
    for (const auto& [name, value] : headers) req.set(name, value);
  }));
  // Beast handles pings, pongs and close frames inside a read without completing it. Queuing a
  // Control frame lets the session see that traffic and renew its watchdog. A callback can't
  // await, hence `try_send`.
  ws.control_callback([control = frames_tx](websocket::frame_type, beast::string_view) mutable {
    static_cast<void>(control.try_send(WsFrame{WsFrame::Kind::Control, {}, {}}));
  });
  websocket::response_type response;
  const std::string host = endpoint.host_header();
  auto [handshake_error] = co_await ws.async_handshake(response, host, endpoint.target, kAsTuple);
  // The server answered, but not with an upgrade. The status is passed on, for example 401, so
  // that callers can tell a refusal from a network failure.
  if (handshake_error == websocket::error::upgrade_declined) {
    co_return std::unexpected(WsError::http(static_cast<std::uint16_t>(response.result_int())));
  }
  if (handshake_error) co_return std::unexpected(WsError::network(handshake_error.message()));

  // Started only after the upgrade succeeded, so a failed attempt leaves no reader behind.
  asio::co_spawn(executor, read_frames<Stream>(connection, std::move(frames_tx)), [](const std::exception_ptr&) {});
  co_return std::make_unique<BeastSocket<Stream>>(std::move(connection), std::move(frames_rx));
}

class BeastConnector final : public WsConnector {
 public:
  explicit BeastConnector(WsTransportOptions options) : options_(std::move(options)) {}

  // `endpoint` stays in this frame and `options_` in the connector while `open` uses both by
  // reference, so the connector must live until the connect finishes.
  asio::awaitable<std::expected<std::unique_ptr<WsSocket>, WsError>> connect(WsRequest request) override {
    auto endpoint = parse_endpoint(request.url);
    if (!endpoint) co_return std::unexpected(WsError::network(endpoint.error()));
    if (endpoint->secure) {
      auto opened = co_await open<TlsStream>(*endpoint, std::move(request), options_);
      co_return opened;
    }
    auto opened = co_await open<PlainStream>(*endpoint, std::move(request), options_);
    co_return opened;
  }

 private:
  WsTransportOptions options_;
};

}  // namespace

std::shared_ptr<WsConnector> make_ws_connector(WsTransportOptions options) {
  return std::make_shared<BeastConnector>(std::move(options));
}

}  // namespace qv::control_channel
