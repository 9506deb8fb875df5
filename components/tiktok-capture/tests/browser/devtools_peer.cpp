// tests/browser/devtools_peer.cpp - the peer's accept loop and connections.
#include "devtools_peer.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include "qv/async/queue.hpp"

namespace qv::tiktok_capture::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Serves WebSocket connections on one io thread while the test calls in from another. Each
// connection has a reading coroutine, `serve`, and a writing one, `write_loop`, joined by a
// bounded queue. Text from all connections lands in one inbox, and outgoing messages go to the
// queue of the connection registered last. The two threads meet only in `Shared`, under its mutex.
// Teardown has a fixed order: ask the connections to close, wait for them to end, stop the
// io_context, join the thread, then destroy the context.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

struct Outgoing {
  enum class Kind : std::uint8_t { Text, Binary, Close } kind = Kind::Text;
  std::string data;
};

}  // namespace

// The mutex guards everything except `port`, which is written before the io thread starts and only
// read afterwards.
struct DevToolsPeer::Shared {
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  // One condition variable serves three different waits: a first connection, a text in the inbox,
  // and the end of all connections. Hence `notify_all`, with each waiter testing its own
  // predicate.
  std::condition_variable arrived;
  std::deque<std::string> inbox;
  std::optional<async::QueueSender<Outgoing>> latest;
  std::vector<async::QueueSender<Outgoing>> open;
  // Counts finished handshakes and never goes down. `connections - ended` is the number still
  // being served.
  std::size_t connections = 0;
  std::size_t ended = 0;
  // Set once the peer is being destroyed: a connection whose handshake ends after that is not
  // registered, so no sender of its writer outlives the io_context the writer waits on.
  bool closing = false;
};

namespace {

// The only place that writes messages to the stream, so two writes never overlap, which Beast does
// not allow. Holding the stream by shared_ptr keeps it alive whichever of the two coroutines ends
// first.
asio::awaitable<void> write_loop(std::shared_ptr<websocket::stream<beast::tcp_stream>> ws,
                                 async::QueueReceiver<Outgoing> outgoing) {
  for (;;) {
    auto next = co_await outgoing.recv();
    if (!next) co_return;
    // Close takes its turn in the queue: messages queued before it are sent, those after it are
    // not.
    if (next->kind == Outgoing::Kind::Close) {
      [[maybe_unused]] auto [ec] = co_await ws->async_close(websocket::close_code::normal, kAsTuple);
      co_return;
    }
    // The text or binary mode stays set on the stream, so it is chosen anew for each message.
    ws->binary(next->kind == Outgoing::Kind::Binary);
    auto [ec, n] = co_await ws->async_write(asio::buffer(next->data), kAsTuple);
    if (ec) co_return;
  }
}

asio::awaitable<void> serve(tcp::socket socket, std::shared_ptr<DevToolsPeer::Shared> shared) {
  auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(socket));
  // With `kAsTuple` errors come back as values instead of exceptions, so a failed handshake just
  // ends this coroutine.
  auto [accept_error] = co_await ws->async_accept(kAsTuple);
  if (accept_error) co_return;
  auto [tx, rx] = async::bounded<Outgoing>(1024);
  {
    std::lock_guard lock(shared->mutex);
    if (shared->closing) co_return;
    shared->latest = tx;
    shared->open.push_back(tx);
    ++shared->connections;
  }
  shared->arrived.notify_all();
  asio::co_spawn(ws->get_executor(), write_loop(ws, std::move(rx)), [](const std::exception_ptr&) {});
  beast::flat_buffer buffer;
  for (;;) {
    // A read appends to the buffer; without this the next text would begin with the previous one.
    buffer.clear();
    auto [ec, n] = co_await ws->async_read(buffer, kAsTuple);
    if (ec) break;
    if (!ws->got_text()) continue;
    // The lock ends with the loop body, so it is never held across the next `co_await`.
    std::lock_guard lock(shared->mutex);
    shared->inbox.push_back(beast::buffers_to_string(buffer.data()));
    shared->arrived.notify_all();
  }
  // `Shared` may still hold copies of this sender, so letting this one go out of scope would not
  // wake the writer; the queue is closed explicitly.
  tx.close();
  std::lock_guard lock(shared->mutex);
  ++shared->ended;
  shared->arrived.notify_all();
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<DevToolsPeer::Shared> shared) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAsTuple);
    if (ec) co_return;
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), shared), [](const std::exception_ptr&) {});
  }
}

void post_outgoing(const std::shared_ptr<DevToolsPeer::Shared>& shared, Outgoing message) {
  // A client may finish its handshake before the server side has registered the connection.
  std::optional<async::QueueSender<Outgoing>> target;
  {
    std::unique_lock lock(shared->mutex);
    shared->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return shared->latest.has_value(); });
    // Copies the sender under the lock and sends outside it. If no connection came within 10 s the
    // message is dropped without a report.
    target = shared->latest;
  }
  if (target) [[maybe_unused]] const auto sent = target->try_send(std::move(message));
}

}  // namespace

DevToolsPeer::DevToolsPeer() : shared_(std::make_shared<Shared>()), io_(std::make_unique<asio::io_context>(1)) {
  // Port 0 lets the system pick a free port, which is read back for `url`.
  tcp::acceptor acceptor(*io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  shared_->port = acceptor.local_endpoint().port();
  asio::co_spawn(*io_, accept_loop(std::move(acceptor), shared_), [](const std::exception_ptr&) {});
  thread_ = std::thread([io = io_.get()] { io->run(); });
}

DevToolsPeer::~DevToolsPeer() {
  std::vector<async::QueueSender<Outgoing>> open;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
    // Together with `closing`, set under the same lock, this takes in every registered connection,
    // and `connections` can no longer grow during the wait below.
    open.swap(shared_->open);
    shared_->latest.reset();
  }
  for (auto& connection : open) [[maybe_unused]] const auto sent = connection.try_send(Outgoing{Outgoing::Kind::Close, {}});
  open.clear();
  {
    std::unique_lock lock(shared_->mutex);
    shared_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return shared_->ended == shared_->connections; });
  }
  io_->stop();
  // The thread runs on a raw pointer to the io_context, so it must be joined before the context is
  // destroyed.
  thread_.join();
  io_.reset();
}

std::string DevToolsPeer::url() const {
  return "ws://127.0.0.1:" + std::to_string(shared_->port) + "/devtools/browser/peer";
}

std::uint16_t DevToolsPeer::port() const { return shared_->port; }

std::optional<std::string> DevToolsPeer::next_text() {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !shared_->inbox.empty(); })) {
    return std::nullopt;
  }
  std::string text = std::move(shared_->inbox.front());
  shared_->inbox.pop_front();
  return text;
}

json::Value DevToolsPeer::next_request() {
  const auto text = next_text();
  return text ? json::Value::parse(*text) : json::Value();
}

void DevToolsPeer::send(std::string text) { post_outgoing(shared_, Outgoing{Outgoing::Kind::Text, std::move(text)}); }

void DevToolsPeer::send_binary(std::string bytes) {
  post_outgoing(shared_, Outgoing{Outgoing::Kind::Binary, std::move(bytes)});
}

void DevToolsPeer::close() { post_outgoing(shared_, Outgoing{Outgoing::Kind::Close, {}}); }

std::size_t DevToolsPeer::connections() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->connections;
}

// Tests `ready` on the calling thread at least once and yields between tries instead of sleeping.
bool eventually(const std::function<bool()>& ready) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace qv::tiktok_capture::testing
