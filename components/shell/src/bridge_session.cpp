// qv/shell/bridge_session.cpp - the test bridge connection's coroutines.
#include "bridge_session.hpp"

#include <chrono>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "qv/log/log.hpp"
#include "qv/shell/shell_host.hpp"

namespace qv::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

// Runs one test client's connection: it reads the HTTP upgrade request, checks the token, links
// the client as a page of "main", and then passes messages both ways until either side ends.
// Reading happens in `run` and writing in `write_loop`, on the same executor. The page's sink only
// fills a bounded queue, which the write loop empties. Both loops finish through `close`, which is
// written to be called more than once.
constexpr log::Target kLog{"shell"};
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
constexpr std::uint32_t kMaxHeaderBytes = 8 * 1024;
constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;
constexpr std::size_t kOutgoingSlots = 4096;

// Makes each awaited operation return its error code in a tuple instead of throwing, so the loops
// end by an ordinary branch.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> refuse(beast::tcp_stream& stream, http::status status, unsigned version) {
  http::response<http::string_body> response{status, version};
  response.set(http::field::content_type, "text/plain");
  response.keep_alive(false);
  response.body() = std::string(http::obsolete_reason(status));
  // Must follow the body assignment, as it derives Content-Length from it.
  response.prepare_payload();
  [[maybe_unused]] auto [ec, n] = co_await http::async_write(stream, response, kAsTuple);
  beast::error_code ignored;
  // Ends only the sending direction, so the client can read the whole refusal before it sees the
  // end of the stream.
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace

BridgeSession::BridgeSession(asio::ip::tcp::socket socket, ShellHost& shell, std::string token)
    : ws_(std::move(socket)), shell_(shell), token_(std::move(token)) {}

bool BridgeSession::token_matches(std::string_view authorization) const {
  constexpr std::string_view kScheme = "Bearer ";
  if (!authorization.starts_with(kScheme)) {
    return false;
  }
  const std::string_view given = authorization.substr(kScheme.size());
  if (given.size() != token_.size()) {
    return false;
  }
  // Collects the differences of all bytes rather than stopping at the first, so the loop's length
  // does not tell how much of the token matched.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ token_[i]);
  }
  return differ == 0;
}

asio::awaitable<bool> BridgeSession::handshake() {
  beast::tcp_stream& stream = beast::get_lowest_layer(ws_);
  // One deadline covers reading the request and, if it comes to that, writing the refusal.
  stream.expires_after(kHandshakeTimeout);
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kMaxHeaderBytes);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, kAsTuple);
  // Covers a header above the 8 KiB limit as well as a timeout or disconnect; in these cases the
  // connection closes without an HTTP answer.
  if (ec) {
    co_return false;
  }
  http::request<http::empty_body> request = parser.release();
  if (!websocket::is_upgrade(request)) {
    co_await refuse(stream, http::status::bad_request, request.version());
    co_return false;
  }
  if (!token_matches(request[http::field::authorization])) {
    kLog.warn("shell.bridge.refused");
    co_await refuse(stream, http::status::unauthorized, request.version());
    co_return false;
  }
  // The WebSocket layer brings its own timeouts, set on the next line, and the TCP stream's timer
  // must be off or it would cut an accepted connection after ten seconds.
  stream.expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(kMaxMessageBytes);
  // Linked before the client learns it is accepted, so it misses nothing sent after that.
  open_channel();
  auto [accept_ec] = co_await ws_.async_accept(request, kAsTuple);
  // `closed_` is tested as well because the session may have been closed while the accept was
  // suspended.
  co_return !accept_ec && !closed_;
}

void BridgeSession::open_channel() {
  auto [tx, rx] = async::bounded<std::string>(kOutgoingSlots);
  outgoing_.emplace(std::move(rx));
  channel_ = shell_.open_page_channel("main", [tx = std::move(tx)](std::string_view message) mutable {
    // The sink runs on the delivering thread and does not wait for the client. With 4096 messages
    // queued the next one finds the queue full, and the sender is closed rather than skipping a
    // message and carrying on.
    if (tx.try_send(std::string(message)) == async::TrySend::Full) {
      kLog.warn("shell.bridge.client_lagged");
      tx.close();
    }
  });
}

asio::awaitable<void> BridgeSession::run() {
  // Kept in the coroutine's frame so that the session outlives every suspension; the session must
  // therefore be owned by a `shared_ptr`.
  const std::shared_ptr<BridgeSession> self = shared_from_this();
  const bool accepted = co_await handshake();
  if (!accepted) {
    close();
    co_return;
  }
  // A WebSocket stream allows one read and one write at a time, so all messages are written by
  // this single loop while the read loop goes on here.
  asio::co_spawn(ws_.get_executor(), [self] { return self->write_loop(); }, asio::detached);
  for (;;) {
    // A new buffer for each message, since reads append and an old one would join messages
    // together.
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws_.async_read(buffer, kAsTuple);
    if (ec) {
      break;
    }
    // Binary messages are ignored without ending the connection.
    if (ws_.got_text()) {
      channel_->receive(beast::buffers_to_string(buffer.data()));
    }
  }
  close();
}

asio::awaitable<void> BridgeSession::write_loop() {
  const std::shared_ptr<BridgeSession> self = shared_from_this();
  for (;;) {
    std::optional<std::string> message = co_await outgoing_->recv();
    if (!message) {
      break;
    }
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(*message), kAsTuple);
    if (ec) {
      break;
    }
  }
  close();
}

// Closing the queue and the socket is what ends the other loop. If the client disconnects, the
// read fails and `run` closes; the write loop then stops, and its own call returns at once. The
// two optional parts are unset when the handshake failed before the channel was opened.
void BridgeSession::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  if (channel_) {
    channel_->close();
  }
  if (outgoing_) {
    outgoing_->close();
  }
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

}  // namespace qv::shell
