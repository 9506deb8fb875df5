// qv/tiktok_capture/browser/cdp_client.cpp - the DevTools connection: connect, calls, reader and writer.
#include "qv/tiktok_capture/browser/cdp_client.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "cdp_state.hpp"
#include "qv/async/select.hpp"

namespace qv::tiktok_capture {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Runs one DevTools connection over a loopback WebSocket. Connecting opens the socket and starts a
// reader and a writer coroutine on one strand. A call registers a one-slot reply queue under a
// fresh id, hands its JSON text to the writer, then waits for the reader to fill the slot or for
// its deadline. Events travel through a separate bounded queue that can be taken once. When the
// reader stops, the shared state is marked closed and the waiting calls fail. Socket errors come
// back as tuple values through this token, not as exceptions.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
// Requests waiting for the writer; a caller waits for room beyond that.
constexpr std::size_t kOutgoingSlots = 4096;

using Socket = websocket::stream<beast::tcp_stream>;

struct Endpoint {
  tcp::endpoint address;
  std::string host;    // "127.0.0.1:9222", the Host header
  std::string target;  // path and query
};

std::expected<Endpoint, std::string> parse_endpoint(const std::string& url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->scheme() != "ws" || !parsed->has_port() || parsed->port_number() == 0) {
    return std::unexpected("URL de DevTools no válida");
  }
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(std::string(parsed->encoded_host_address()), ec);
  if (ec || !address.is_loopback()) return std::unexpected("URL de DevTools no válida");
  Endpoint endpoint;
  endpoint.address = tcp::endpoint(address, parsed->port_number());
  endpoint.host = std::string(parsed->encoded_host_and_port());
  endpoint.target = std::string(parsed->encoded_path());
  if (endpoint.target.empty()) endpoint.target = "/";
  if (parsed->has_query()) endpoint.target += "?" + std::string(parsed->encoded_query());
  return endpoint;
}

CaptureError closed_error(const std::string& method) { return CaptureError::cdp(method + ": conexión cerrada"); }

// Ends the connection's state when the reader stops, however it stops: the closed flag first,
// then every waiting call's slot is dropped so that each fails with "conexión cerrada".
struct ReaderEnd {
  std::shared_ptr<CdpClient::State> state;
  ~ReaderEnd() {
    state->closed.store(true);
    // Declared outside the locked block, so the senders are destroyed after the mutex is released.
    std::unordered_map<std::uint64_t, async::QueueSender<CdpReply>> waiting;
    {
      std::lock_guard lock(state->pending_mutex);
      waiting.swap(state->pending);
    }
  }
};

asio::awaitable<void> read_loop(std::shared_ptr<Socket> socket, std::shared_ptr<CdpClient::State> state,
                                async::QueueSender<CdpEvent> events) {
  // Lives in the coroutine frame, so its destructor runs on a read error, on an exception and when
  // the coroutine is destroyed.
  const ReaderEnd end{state};
  beast::flat_buffer buffer;
  FrameDecoder frames;
  for (;;) {
    // async_read appends to the buffer; without this the next message would follow the bytes of
    // the last one.
    buffer.clear();
    auto [ec, bytes] = co_await socket->async_read(buffer, kAsTuple);
    // A close by the peer is reported as an error too, so this is the one way out of the loop.
    if (ec) break;
    if (!socket->got_text()) continue;
    handle_cdp_message(*state, beast::buffers_to_string(buffer.data()), events, frames);
  }
}

asio::awaitable<void> write_loop(std::shared_ptr<Socket> socket, async::QueueReceiver<std::string> outgoing) {
  for (;;) {
    std::optional<std::string> text = co_await outgoing.recv();
    if (!text) break;
    socket->text(true);
    // Beast allows one outstanding write per stream, so each write is awaited before the next
    // request is taken. The buffer only refers to the text, which must live until the write ends.
    auto [ec, bytes] = co_await socket->async_write(asio::buffer(*text), kAsTuple);
    if (ec) break;
  }
  // Closed before the handshake, so callers need not wait for it to learn that their request
  // cannot be queued.
  outgoing.close();
  // The close handshake may fail when Chrome already went; nothing is left to do then.
  [[maybe_unused]] auto [ec] = co_await socket->async_close(websocket::close_code::normal, kAsTuple);
}

// Removes a call's entry from the pending table when the call ends, however it ends.
struct PendingEntry {
  CdpClient::State& state;
  std::uint64_t id;
  ~PendingEntry() {
    std::lock_guard lock(state.pending_mutex);
    // Usually finds nothing, because delivering the reply has already removed the entry; erasing
    // an absent id does nothing.
    state.pending.erase(id);
  }
};

asio::awaitable<std::expected<json::Value, CaptureError>> run_call(std::shared_ptr<CdpClient::State> state,
                                                                   std::string method, json::Value params,
                                                                   std::optional<std::string> session_id,
                                                                   std::int64_t timeout_ms) {
  if (state->closed.load()) co_return std::unexpected(closed_error(method));
  // The counter is atomic and starts at 1, so calls from different client copies get different
  // ids.
  const std::uint64_t id = state->next_id.fetch_add(1);
  json::OrderedValue request = json::OrderedValue::object();
  request["id"] = id;
  request["method"] = method;
  request["params"] = json::to_ordered(params);
  if (session_id) request["sessionId"] = *session_id;
  std::string text = json::to_text(request);

  // One slot is enough: the entry is removed when its reply is delivered, so a second reply never
  // reaches it.
  auto [reply_tx, reply_rx] = async::bounded<CdpReply>(1);
  {
    std::lock_guard lock(state->pending_mutex);
    // Must come before the request is queued, or a fast reply would find no entry and be dropped.
    state->pending.insert_or_assign(id, std::move(reply_tx));
  }
  // From here each return removes the entry, so a reply that arrives after a timeout is treated as
  // unknown.
  const PendingEntry entry{*state, id};
  {
    std::lock_guard lock(state->methods_mutex);
    state->methods.insert(method);
  }
  async::QueueSender<std::string> outgoing = state->outgoing;
  const bool queued = co_await outgoing.send(std::move(text));
  if (!queued) co_return std::unexpected(closed_error(method));

  // The deadline is taken once the request is queued, so time spent waiting for room in the queue
  // does not count against the timeout.
  const std::int64_t deadline_ms = state->clock.mono_ms() + timeout_ms;
  // Index 1 is the deadline and index 0 the reply queue. A reply has two layers: an empty optional
  // means the slot was dropped with the connection, and inside it is either Chrome's result or its
  // error text.
  auto outcome = co_await async::select(reply_rx, async::Deadline{state->clock, deadline_ms});
  if (outcome.index() == 1) co_return std::unexpected(CaptureError::cdp_timeout(method));
  std::optional<CdpReply>& reply = std::get<0>(outcome);
  if (!reply) co_return std::unexpected(closed_error(method));
  if (!reply->has_value()) co_return std::unexpected(CaptureError::cdp(method + ": " + reply->error()));
  co_return std::move(**reply);
}

}  // namespace

asio::awaitable<std::expected<CdpClient, CaptureError>> CdpClient::connect(std::string url, async::Clock& clock,
                                                                            CdpOptions options) {
  auto endpoint = parse_endpoint(url);
  if (!endpoint) co_return std::unexpected(CaptureError::cdp(endpoint.error()));

  const auto executor = co_await asio::this_coro::executor;
  // The reader and the writer use the same socket, which is not thread-safe; the strand keeps
  // their handlers from running at the same time.
  auto strand = asio::make_strand(executor);
  auto socket = std::make_shared<Socket>(strand);
  const auto bound = std::chrono::milliseconds(options.connect_timeout_ms);
  const auto started = std::chrono::steady_clock::now();
  beast::tcp_stream& stream = beast::get_lowest_layer(*socket);
  stream.expires_after(bound);
  auto [connect_error] = co_await stream.async_connect(endpoint->address, kAsTuple);
  if (connect_error) co_return std::unexpected(CaptureError::cdp(connect_error.message()));
  // The websocket layer has its own timeouts from here on; the TCP timer left running would later
  // cut a healthy connection.
  stream.expires_never();

  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The TCP connect and the handshake share one time limit: with 5000 ms allowed and 1200 ms
  // spent, the handshake gets 3800 ms. The floor of 1 ms keeps the value positive when the connect
  // used it all.
  timeouts.handshake_timeout = std::max(bound - spent, std::chrono::milliseconds(1));
  socket->set_option(timeouts);
  // A larger message makes the read fail, which ends the reader and so the connection.
  socket->read_message_max(options.max_message_bytes);
  auto [handshake_error] = co_await socket->async_handshake(endpoint->host, endpoint->target, kAsTuple);
  if (handshake_error) co_return std::unexpected(CaptureError::cdp(handshake_error.message()));

  auto [outgoing_tx, outgoing_rx] = async::bounded<std::string>(kOutgoingSlots);
  auto [events_tx, events_rx] = async::bounded<CdpEvent>(options.event_capacity);
  // The state keeps the sending end of the requests and the receiving end of the events; the
  // opposite ends go to the two tasks.
  auto state = std::make_shared<State>(clock, options, std::move(outgoing_tx), std::move(events_rx));
  asio::co_spawn(strand, write_loop(socket, std::move(outgoing_rx)), [](const std::exception_ptr&) {});
  asio::co_spawn(strand, read_loop(socket, state, std::move(events_tx)), [](const std::exception_ptr&) {});
  co_return CdpClient(std::move(state));
}

asio::awaitable<std::expected<json::Value, CaptureError>> CdpClient::call_with_timeout(
    std::string method, json::Value params, std::optional<std::string> session_id, std::int64_t timeout_ms) const {
  // Not a coroutine itself: the shared state is copied into run_call, so the call does not depend
  // on this client object staying alive.
  return run_call(state_, std::move(method), std::move(params), std::move(session_id), timeout_ms);
}

asio::awaitable<std::expected<json::Value, CaptureError>> CdpClient::call(std::string method, json::Value params,
                                                                          std::optional<std::string> session_id) const {
  return run_call(state_, std::move(method), std::move(params), std::move(session_id),
                  state_->options.default_timeout_ms);
}

bool CdpClient::is_closed() const noexcept { return state_->closed.load(); }

std::optional<CdpEvents> CdpClient::take_events() const {
  std::lock_guard lock(state_->events_mutex);
  // The first caller gets the queue and later ones nullopt. A plain move would leave the optional
  // engaged with a moved-from queue.
  return std::exchange(state_->events, std::nullopt);
}

std::vector<std::string> CdpClient::methods_used() const {
  std::lock_guard lock(state_->methods_mutex);
  // Distinct names in sorted order. A name is recorded before its request is queued, so methods
  // whose call failed are listed too.
  return {state_->methods.begin(), state_->methods.end()};
}

std::uint64_t CdpClient::dropped_events() const noexcept { return state_->dropped_events.load(); }

// Returns true when the wanted event arrives and consumes it; false on the deadline or when the
// queue ends. Events read on the way are appended to the backlog in arrival order, so the caller
// must handle the backlog before reading the queue again.
asio::awaitable<bool> wait_for_event(CdpEvents& events, std::deque<CdpEvent>& backlog, std::string method,
                                     std::string session_id, async::Clock& clock, std::int64_t timeout_ms) {
  // One deadline covers the whole loop, so unrelated events cannot prolong the wait.
  const std::int64_t deadline_ms = clock.mono_ms() + timeout_ms;
  for (;;) {
    auto outcome = co_await async::select(events, async::Deadline{clock, deadline_ms});
    if (outcome.index() == 1) co_return false;
    std::optional<CdpEvent>& event = std::get<0>(outcome);
    if (!event) co_return false;
    // An event without a session id never matches, since an empty optional differs from any
    // string, even an empty one.
    if (event->method == method && event->session_id == session_id) co_return true;
    backlog.push_back(std::move(*event));
  }
}

}  // namespace qv::tiktok_capture
