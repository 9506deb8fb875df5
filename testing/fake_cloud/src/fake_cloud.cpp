// fake_cloud/src/fake_cloud.cpp - the Beast server: one coroutine accepting, one per connection.
//
// The server owns a private io_context run by one thread. A connection reads a request (size
// limit, idle deadline), records it, waits the scripted delay, writes the answer and goes on
// while the client keeps the connection alive.
#include "qv/testing/fake_cloud.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <chrono>
#include <optional>
#include <exception>
#include <thread>

#include "script.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace qv::testing {
namespace {

constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;
constexpr std::chrono::seconds kIdleDeadline{30};
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

RecordedRequest record(const http::request<http::string_body>& request, std::uint64_t connection) {
  RecordedRequest recorded;
  recorded.connection = connection;
  recorded.method = std::string(request.method_string());
  recorded.target = std::string(request.target());
  for (const auto& field : request) {
    recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  recorded.body = request.body();
  return recorded;
}

http::response<http::string_body> build_response(detail::Answer answer,
                                                 const http::request<http::string_body>& request) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.result(answer.status);
  bool has_content_type = false;
  for (const auto& [name, value] : answer.headers) {
    response.insert(name, value);
    has_content_type = has_content_type || beast::iequals(name, "content-type");
  }
  if (!has_content_type && !answer.body.empty()) response.set(http::field::content_type, "application/json");
  response.body() = std::move(answer.body);
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

// The head, then the body in parts: only its first `cut` bytes before the connection closes, or
// its first `stall` bytes, a pause and the rest. False when the connection is done.
asio::awaitable<bool> write_in_parts(beast::tcp_stream& stream, http::response<http::string_body>& response,
                                     std::optional<std::size_t> cut, std::optional<std::size_t> stall,
                                     std::int64_t stall_ms) {
  http::response_serializer<http::string_body> serializer(response);
  auto [head_error, head_bytes] = co_await http::async_write_header(stream, serializer, kAsTuple);
  if (head_error) co_return false;
  const std::string& body = response.body();
  const std::size_t first = std::min(cut.value_or(stall.value_or(body.size())), body.size());
  auto [first_error, first_bytes] = co_await asio::async_write(stream, asio::buffer(body.data(), first), kAsTuple);
  if (first_error) co_return false;
  if (cut) {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
    co_return false;
  }
  stream.expires_never();
  asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(stall_ms));
  auto [wait_error] = co_await timer.async_wait(kAsTuple);
  if (wait_error) co_return false;
  stream.expires_after(kIdleDeadline);
  auto [rest_error, rest_bytes] =
      co_await asio::async_write(stream, asio::buffer(body.data() + first, body.size() - first), kAsTuple);
  co_return !rest_error && response.keep_alive();
}

asio::awaitable<void> serve(tcp::socket socket, std::uint64_t connection, std::shared_ptr<detail::Script> script) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    stream.expires_after(kIdleDeadline);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kAsTuple);
    if (read_error) co_return;
    const http::request<http::string_body> request = parser.release();
    detail::Answer answer = script->answer(record(request, connection));
    if (answer.delay_ms > 0) {
      stream.expires_never();
      asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(answer.delay_ms));
      auto [wait_error] = co_await timer.async_wait(kAsTuple);
      if (wait_error) co_return;
    }
    const std::optional<std::size_t> cut = answer.cut_after;
    const std::optional<std::size_t> stall = answer.stall_after;
    const std::int64_t stall_ms = answer.stall_ms;
    http::response<http::string_body> response = build_response(std::move(answer), request);
    stream.expires_after(kIdleDeadline);
    if (cut || stall) {
      if (!co_await write_in_parts(stream, response, cut, stall, stall_ms)) co_return;
      continue;
    }
    auto [write_error, written] = co_await http::async_write(stream, response, kAsTuple);
    if (write_error || !response.keep_alive()) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<detail::Script> script) {
  for (std::uint64_t connection = 1;; ++connection) {
    auto [accept_error, socket] = co_await acceptor.async_accept(kAsTuple);
    if (accept_error) co_return;
    // A connection that fails ends by itself; the server goes on.
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), connection, script),
                   [](const std::exception_ptr&) {});
  }
}

}  // namespace

struct FakeCloud::Server {
  asio::io_context io{1};
  std::uint16_t port = 0;
  std::thread thread;
};

FakeCloud::FakeCloud() : script_(std::make_shared<detail::Script>()), server_(std::make_unique<Server>()) {
  tcp::acceptor acceptor(server_->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  server_->port = acceptor.local_endpoint().port();
  asio::co_spawn(server_->io, accept_loop(std::move(acceptor), script_), [](const std::exception_ptr&) {});
  server_->thread = std::thread([io = &server_->io] { io->run(); });
}

FakeCloud::~FakeCloud() {
  // The server's io_context is private to this object: stopping it and destroying it drops the
  // acceptor and every open connection.
  server_->io.stop();
  server_->thread.join();
}

Route FakeCloud::on(std::string method, std::string path) {
  std::lock_guard lock(script_->mutex);
  script_->routes.push_back(detail::RouteScript{std::move(method), std::move(path), {}, 0, 0});
  return Route(script_, script_->routes.size() - 1);
}

std::string FakeCloud::base_url() const { return "http://127.0.0.1:" + std::to_string(server_->port); }

std::uint16_t FakeCloud::port() const { return server_->port; }

std::vector<RecordedRequest> FakeCloud::requests() const {
  std::lock_guard lock(script_->mutex);
  return script_->requests;
}

bool FakeCloud::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(script_->mutex);
  return script_->request_arrived.wait_for(lock, limit, [&] { return script_->requests.size() >= count; });
}

}  // namespace qv::testing
