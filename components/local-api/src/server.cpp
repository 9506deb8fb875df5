// qv/local_api/server.cpp - the listener, the connection coroutines and the graceful stop.
#include "qv/local_api/server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/oneshot.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/log/log.hpp"
#include "upgrade_stream_impl.hpp"

namespace qv::local_api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr log::Target kLog{"local_api"};
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr int kBacklog = 128;
// A failed accept is tried again after these waits, doubling from the first to the longest.
constexpr std::int64_t kFirstAcceptRetryMs = 100;
constexpr std::int64_t kLongestAcceptRetryMs = 1000;

// One connection as the stop sees it; touched only on the connection's strand, except `conn`'s
// place in the tracker's list.
struct Connection {
  explicit Connection(tcp::socket socket) : stream(std::move(socket)), idle_timer(stream.get_executor()) {}
  beast::tcp_stream stream;
  asio::steady_timer idle_timer;  // the wait for a request, see `watch_idle`
  bool waiting_for_request = false;
  std::chrono::steady_clock::time_point waiting_since;
  bool handed_off = false;
};

// Cancels the connection's socket once it has waited `idle` for a request. One timer per
// connection, set again only when it fires, in place of a stream timer set for every request;
// it ends when its timer is cancelled (the connection ends or is handed off).
asio::awaitable<void> watch_idle(std::shared_ptr<Connection> connection, std::chrono::milliseconds idle) {
  for (;;) {
    std::chrono::steady_clock::duration due = std::max(idle, std::chrono::milliseconds(1));
    if (connection->waiting_for_request) {
      const auto waited = std::chrono::steady_clock::now() - connection->waiting_since;
      if (waited >= idle) {
        beast::error_code ignored;
        connection->stream.socket().cancel(ignored);
      } else {
        due = idle - waited;
      }
    }
    connection->idle_timer.expires_after(due);
    auto [error] = co_await connection->idle_timer.async_wait(kAsTuple);
    if (error) co_return;
  }
}

// The connections of one server, for the graceful stop and the cap on open connections. The
// mutex guards only the list and the flags: nothing waits while holding it.
class Tracker {
 public:
  enum class Entry : std::uint8_t { Served, OverCap, Stopping };

  // Stopping: the new connection is closed at once. OverCap: `most` connections are open already
  // (this one is counted from now on too); the first of a run of them is logged.
  Entry enter(const std::shared_ptr<Connection>& connection, std::list<std::weak_ptr<Connection>>::iterator& place,
              std::size_t most) {
    bool first_over = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_.load(std::memory_order_relaxed)) return Entry::Stopping;
      const bool over = connections_.size() >= most;
      place = connections_.insert(connections_.end(), connection);
      if (!over) return Entry::Served;
      first_over = !full_;
      full_ = true;
    }
    if (first_over) kLog.warn("local_api.server.full", {{"connections", std::uint64_t{most}}});
    return Entry::OverCap;
  }
  void leave(std::list<std::weak_ptr<Connection>>::iterator place, std::size_t most) {
    std::lock_guard lock(mutex_);
    connections_.erase(place);
    if (connections_.size() < most) full_ = false;
    if (connections_.empty()) drained_.notify();
  }
  [[nodiscard]] bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  // Marks the stop and closes every connection that waits for its next request.
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    for (const auto& weak : connections_) {
      auto connection = weak.lock();
      if (!connection) continue;
      asio::post(connection->stream.get_executor(), [connection] {
        if (connection->waiting_for_request && !connection->handed_off) connection->stream.socket().cancel();
      });
    }
  }

  asio::awaitable<void> drained() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (connections_.empty()) co_return;
      }
      co_await drained_.wait();
    }
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> stopping_{false};
  bool full_ = false;
  std::list<std::weak_ptr<Connection>> connections_;
  async::Notify drained_;
};

Request to_request(const http::request<http::string_body>& message) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  const std::string_view target = request.target;
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  if (request.path.empty()) request.path = "/";
  request.headers.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
  for (const auto& field : message) {
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  request.body = message.body();
  return request;
}

// The framing headers are the server's own: any a handler set is left out of the answer.
bool is_framing_header(std::string_view name) {
  return header_name_equals(name, "connection") || header_name_equals(name, "content-length") ||
         header_name_equals(name, "transfer-encoding");
}

// The answer's status line and header block, as Beast writes a response made of the handler's
// headers in order, then keep_alive(keep_alive) and content_length(length): a "Connection"
// header only where the version's default differs, then "Content-Length".
std::string answer_head(const Response& response, bool keep_alive, unsigned version, std::size_t length) {
  // Room for the status line, the framing headers and the handler's headers: one allocation.
  std::size_t room = 128;
  for (const Header& header : response.headers) room += header.name.size() + header.value.size() + 4;
  std::string head;
  head.reserve(room);
  head += "HTTP/";
  head += static_cast<char>('0' + version / 10);
  head += '.';
  head += static_cast<char>('0' + version % 10);
  head += ' ';
  head += std::to_string(response.status);
  head += ' ';
  const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
  head.append(reason.data(), reason.size());
  head += "\r\n";
  for (const Header& header : response.headers) {
    if (is_framing_header(header.name)) continue;
    head += header.name;
    head += ": ";
    head += header.value;
    head += "\r\n";
  }
  if (version >= 11 && !keep_alive) head += "Connection: close\r\n";
  if (version < 11 && keep_alive) head += "Connection: keep-alive\r\n";
  head += "Content-Length: ";
  head += std::to_string(length);
  head += "\r\n\r\n";
  return head;
}

// The framework's own answer to a request it could not take.
http::response<http::string_body> refusal(http::status status) {
  http::response<http::string_body> message{status, 11};
  message.keep_alive(false);
  message.prepare_payload();
  return message;
}

std::optional<http::status> refusal_status(const beast::error_code& error) {
  if (error == http::error::header_limit) return http::status::request_header_fields_too_large;
  if (error == http::error::body_limit) return http::status::payload_too_large;
  if (error.category() == http::make_error_code(http::error::bad_target).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message) {
    return http::status::bad_request;
  }
  return std::nullopt;
}

// Writes what the socket takes of the answer now, without waiting; the socket is in non-blocking
// mode for this. The common case is the whole answer: it then goes out without the stream's timer,
// a trip through the executor or a coroutine frame of its own.
std::size_t write_now(beast::tcp_stream& stream, const std::array<asio::const_buffer, 2>& answer,
                      beast::error_code& error) {
  const std::size_t written = stream.socket().write_some(answer, error);
  if (error == asio::error::would_block) error = {};
  return written;
}

asio::awaitable<void> serve_connection(std::shared_ptr<Connection> connection, std::shared_ptr<Tracker> tracker,
                                       std::shared_ptr<const Service> service, ServerLimits limits) {
  std::list<std::weak_ptr<Connection>>::iterator place;
  const Tracker::Entry entry = tracker->enter(connection, place, limits.max_connections);
  if (entry == Tracker::Entry::Stopping) co_return;
  // Leaves the count before the connection is shut, so that a client that sees it closed finds
  // its place free.
  struct Leave {
    Tracker& tracker;
    std::list<std::weak_ptr<Connection>>::iterator place;
    std::size_t most;
    Connection& connection;
    ~Leave() {
      tracker.leave(place, most);
      connection.idle_timer.cancel();
      if (connection.handed_off) return;
      beast::error_code ignored;
      connection.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
  } leave{*tracker, place, limits.max_connections, *connection};

  beast::tcp_stream& stream = connection->stream;
  beast::error_code mode_error;
  stream.socket().non_blocking(true, mode_error);
  beast::flat_buffer buffer;
  const auto idle = std::chrono::milliseconds(limits.idle_timeout_ms);
  asio::co_spawn(stream.get_executor(), watch_idle(connection, idle), asio::detached);
  for (;;) {
    if (tracker->stopping()) break;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit_bytes));
    parser.body_limit(limits.body_limit_bytes);
    connection->waiting_for_request = true;
    connection->waiting_since = std::chrono::steady_clock::now();
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kAsTuple);
    connection->waiting_for_request = false;
    if (read_error) {
      if (const auto status = refusal_status(read_error)) {
        auto answer = refusal(*status);
        stream.expires_after(idle);
        co_await http::async_write(stream, answer, kAsTuple);
      }
      break;
    }
    if (entry == Tracker::Entry::OverCap) {
      auto answer = refusal(http::status::service_unavailable);
      stream.expires_after(idle);
      co_await http::async_write(stream, answer, kAsTuple);
      break;
    }
    http::request<http::string_body> message = parser.release();
    Request request = to_request(message);
    // A handler that failed, other than by its task's cancellation, answers 500. The service runs
    // in this frame rather than in a wrapper of its own, one coroutine frame fewer per request.
    Response response;
    try {
      response = co_await (*service)(request);
    } catch (const boost::system::system_error& error) {
      if (error.code() == asio::error::operation_aborted) throw;
      kLog.warn("local_api.handler.failed", {{"error", error.what()}});
      response = error_response(LocalApiError::internal());
    } catch (const std::exception& error) {
      kLog.warn("local_api.handler.failed", {{"error", error.what()}});
      response = error_response(LocalApiError::internal());
    }

    if (response.upgrade && beast::websocket::is_upgrade(message)) {
      connection->handed_off = true;
      connection->idle_timer.cancel();
      stream.socket().non_blocking(false, mode_error);  // the upgrade's owner starts from the socket's default
      auto inside = std::make_unique<UpgradeStream::Impl>(
          UpgradeStream::Impl{std::move(stream), std::move(buffer), std::move(message)});
      UpgradeHandler handler = std::move(response.upgrade);
      co_await handler(UpgradeStream(std::move(inside)));
      co_return;
    }

    const bool keep_alive = message.keep_alive() && !tracker->stopping();
    const std::string head = answer_head(response, keep_alive, message.version(), response.body.size());
    if (message.method() == http::verb::head) response.body.clear();
    const std::array<asio::const_buffer, 2> answer{asio::buffer(head), asio::buffer(response.body)};
    beast::error_code write_error;
    const std::size_t written = write_now(stream, answer, write_error);
    if (!write_error && written < head.size() + response.body.size()) {
      // The rest goes through the stream, under the idle timeout.
      beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(answer);
      rest.consume(written);
      stream.expires_after(idle);
      std::tie(write_error, std::ignore) = co_await asio::async_write(stream, rest, kAsTuple);
      stream.expires_never();
    }
    if (write_error || !keep_alive) break;
    // After an answer that was woken with others, the next read waits behind the work that is
    // ready now: when one append answers many long polls at once, every answer goes out before any
    // of them sets up its next read. Any other answer goes straight on to the next read.
    if (response.woken) co_await asio::post(stream.get_executor(), asio::use_awaitable);
  }
}

// A strand of its own for a connection. Made over the io_context's own executor when that is what
// the listener runs on (the runtime's is), so that the strand fits in an any_io_executor without a
// heap copy, and the wake-ups of its coroutines know their execution context.
asio::any_io_executor connection_strand(const asio::any_io_executor& executor) {
  if (const auto* io = executor.target<asio::io_context::executor_type>()) return asio::make_strand(*io);
  return asio::make_strand(executor);
}

// Only the stop ends the loop. A failed accept waits on the clock and tries again: running out of
// descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM) passes once connections close, and a
// wait that grows to a second keeps any other failure from spinning. A run of failures is logged
// once, at its first, and once more when accepting works again.
asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, std::shared_ptr<Tracker> tracker,
                                  std::shared_ptr<const Service> service, ServerLimits limits,
                                  std::shared_ptr<async::Clock> clock) {
  std::int64_t retry_ms = 0;  // 0 while accepts succeed
  std::uint64_t failures = 0;
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(connection_strand(acceptor.get_executor()), kAsTuple);
    if (error == asio::error::operation_aborted) co_return;
    if (error) {
      if (retry_ms == 0) kLog.warn("local_api.server.error", {{"error", error.message()}});
      retry_ms = retry_ms == 0 ? kFirstAcceptRetryMs : std::min(retry_ms * 2, kLongestAcceptRetryMs);
      ++failures;
      co_await clock->sleep_for(retry_ms);
      continue;
    }
    if (failures != 0) kLog.info("local_api.server.accepting", {{"failures", failures}});
    retry_ms = 0;
    failures = 0;
    auto connection = std::make_shared<Connection>(std::move(socket));
    auto executor = connection->stream.get_executor();
    asio::co_spawn(executor, serve_connection(std::move(connection), tracker, service, limits),
                   [](const std::exception_ptr& failure) {
                     if (!failure) return;
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& e) {
                       kLog.debug("local_api.connection.failed", {{"error", e.what()}});
                     }
                   });
  }
}

asio::awaitable<void> wait_stop(async::OneshotReceiver<bool> stop) { static_cast<void>(co_await stop.recv()); }

asio::awaitable<void> server_task(tcp::acceptor acceptor, async::OneshotReceiver<bool> stop,
                                  std::shared_ptr<const Service> service, ServerLimits limits,
                                  std::shared_ptr<async::Clock> clock) {
  auto tracker = std::make_shared<Tracker>();
  co_await (accept_loop(acceptor, tracker, service, limits, std::move(clock)) || wait_stop(std::move(stop)));
  beast::error_code ignored;
  acceptor.close(ignored);
  tracker->stop();
  co_await tracker->drained();
}

}  // namespace

struct ServerHandle::Control {
  std::mutex mutex;  // guards the sender's one use
  std::optional<async::OneshotSender<bool>> stop;
};

ServerHandle::ServerHandle(std::uint16_t port, std::shared_ptr<Control> control, async::TaskHandle task)
    : port_(port), control_(std::move(control)), task_(std::move(task)) {}

void ServerHandle::stop() const {
  std::lock_guard lock(control_->mutex);
  if (control_->stop) {
    control_->stop->send(true);
    control_->stop.reset();
  }
}

asio::awaitable<void> ServerHandle::join() const { co_await task_.join(); }
bool ServerHandle::done() const { return task_.done(); }
void ServerHandle::wait() const { task_.wait(); }
void ServerHandle::abort() const { task_.abort(); }

struct BoundListener::Impl {
  tcp::acceptor acceptor;
  std::uint16_t port;
};

BoundListener::BoundListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BoundListener::BoundListener(BoundListener&&) noexcept = default;
BoundListener& BoundListener::operator=(BoundListener&&) noexcept = default;
BoundListener::~BoundListener() = default;
std::uint16_t BoundListener::port() const { return impl_->port; }

std::expected<BoundListener, ServeError> bind_loopback(async::Runtime& runtime, std::uint16_t port) {
  tcp::acceptor acceptor(runtime.executor());
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  beast::error_code error;
  static_cast<void>(acceptor.open(endpoint.protocol(), error));
  if (!error) static_cast<void>(acceptor.set_option(asio::socket_base::reuse_address(true), error));
  if (!error) static_cast<void>(acceptor.bind(endpoint, error));
  if (!error) static_cast<void>(acceptor.listen(kBacklog, error));
  std::uint16_t bound = 0;
  if (!error) bound = acceptor.local_endpoint(error).port();
  if (error) {
    if (error == asio::error::address_in_use) return std::unexpected(ServeError{ServeError::Kind::PortInUse, port, {}});
    return std::unexpected(ServeError{ServeError::Kind::ListenerFailed, port, error.message()});
  }
  return BoundListener(std::make_unique<BoundListener::Impl>(BoundListener::Impl{std::move(acceptor), bound}));
}

ServerHandle serve(async::Runtime& runtime, BoundListener listener, Service service, ServerLimits limits,
                   std::shared_ptr<async::Clock> clock) {
  if (!clock) clock = std::make_shared<async::SystemClock>();
  const std::uint16_t bound = listener.port();
  auto [stop_tx, stop_rx] = async::oneshot<bool>();
  auto control = std::make_shared<ServerHandle::Control>();
  control->stop.emplace(std::move(stop_tx));
  auto shared_service = std::make_shared<const Service>(std::move(service));
  auto task = runtime.spawn(
      server_task(std::move(listener.impl().acceptor), std::move(stop_rx), std::move(shared_service), limits,
                  std::move(clock)),
      "local_api.server");
  return ServerHandle(bound, std::move(control), std::move(task));
}

}  // namespace qv::local_api
