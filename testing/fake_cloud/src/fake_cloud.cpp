// fake_cloud/src/fake_cloud.cpp - the Beast server: one coroutine accepting, one per connection.
//
// The server owns a private io_context run by one thread. A connection reads a request (size
// limit, idle deadline), records it, waits the scripted delay, writes the answer and goes on
// while the client keeps the connection alive. Upgrades at a WebSocket path and GETs at a
// long-poll path go to those endpoints (ws_endpoint.cpp). With TLS every connection first makes
// the server side of a TLS handshake with the certificate made at start-up.
#include "qv/testing/fake_cloud.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "qv/testing/fake_cloud_ws.hpp"
#include "qv/testing/temp_folder.hpp"
#include "script.hpp"
#include "ws_endpoint.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace qv::testing {
namespace {

// Runs the server behind FakeCloud on a single thread: the constructor binds a port and starts
// `accept_loop`, which spawns one `serve` coroutine per connection, by way of `serve_tls` when TLS
// is on. `serve` loops over the requests of its connection, takes the answer from the shared
// Script or a long-poll endpoint, and picks one of three writers: whole response, body in parts,
// or generated pieces. Test threads reach the same Script through the scripting calls, so its
// mutex guards the routes, endpoints and recorded requests. Both size and idle limits apply to a
// request being read.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;
constexpr std::chrono::seconds kIdleDeadline{30};
using detail::kAsTuple;

// Copies everything out of the Beast request, since the recorded request outlives it in the
// script's list. Repeated headers stay as separate entries.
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
    // `insert` keeps earlier fields of the same name, so a script can send one header twice; `set`
    // would replace the first.
    response.insert(name, value);
    has_content_type = has_content_type || beast::iequals(name, "content-type");
  }
  if (!has_content_type && !answer.body.empty()) response.set(http::field::content_type, "application/json");
  response.body() = std::move(answer.body);
  response.keep_alive(request.keep_alive());
  if (answer.chunked) {
    response.chunked(true);
  } else {
    // Sets the Content-Length from the body, so the body must already be in place. A chunked
    // response skips this because its length is not announced.
    response.prepare_payload();
  }
  return response;
}

// The endpoint of `endpoints` at the request's path, if one is scripted there.
template <class State>
std::shared_ptr<State> endpoint_at(detail::Script& script,
                                   const std::vector<std::pair<std::string, std::shared_ptr<State>>> detail::Script::*endpoints,
                                   const http::request<http::string_body>& request) {
  // The views point into `request`, which the caller keeps alive. A query is ignored:
  // "/poll?wait=5" finds the endpoint at "/poll". With two endpoints at one path the earliest one
  // is found, unlike routes, where the latest wins.
  const std::string_view target = request.target();
  const std::string_view path = target.substr(0, target.find('?'));
  std::lock_guard lock(script.mutex);
  for (const auto& [at, endpoint] : script.*endpoints) {
    if (at == path) return endpoint;
  }
  return nullptr;
}

// The head, then the body in parts: only its first `cut` bytes before the connection closes, or
// its first `stall` bytes, a pause and the rest. False when the connection is done.
template <class Stream>
asio::awaitable<bool> write_in_parts(Stream& stream, http::response<http::string_body>& response,
                                     std::optional<std::size_t> cut, std::optional<std::size_t> stall,
                                     std::int64_t stall_ms) {
  http::response_serializer<http::string_body> serializer(response);
  auto [head_error, head_bytes] = co_await http::async_write_header(stream, serializer, kAsTuple);
  if (head_error) co_return false;
  const std::string& body = response.body();
  // A cut takes precedence over a stall, and either is clamped to the body. With a body of 10
  // bytes, a cut at 4 sends 4 after a head that announced 10, while a cut at 50 sends all 10 and
  // then closes.
  const std::size_t first = std::min(cut.value_or(stall.value_or(body.size())), body.size());
  auto [first_error, first_bytes] = co_await asio::async_write(stream, asio::buffer(body.data(), first), kAsTuple);
  if (first_error) co_return false;
  auto& tcp_layer = beast::get_lowest_layer(stream);
  // Closing the TCP layer directly ends the connection in mid-body, also under TLS, where no
  // closing message is sent first. The client then sees a truncated download.
  if (cut) {
    beast::error_code ignored;
    tcp_layer.socket().shutdown(tcp::socket::shutdown_both, ignored);
    tcp_layer.socket().close(ignored);
    co_return false;
  }
  // The idle deadline is lifted for the pause, so a stall longer than 30 seconds does not count as
  // an idle peer. It is set again before the rest is written.
  tcp_layer.expires_never();
  asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(stall_ms));
  auto [wait_error] = co_await timer.async_wait(kAsTuple);
  if (wait_error) co_return false;
  tcp_layer.expires_after(kIdleDeadline);
  auto [rest_error, rest_bytes] =
      co_await asio::async_write(stream, asio::buffer(body.data() + first, body.size() - first), kAsTuple);
  co_return !rest_error && response.keep_alive();
}

// The head with the generated body's length, then its pieces as they are made. False when the
// connection is done.
template <class Stream>
asio::awaitable<bool> write_generated(Stream& stream, detail::Answer answer,
                                      const http::request<http::string_body>& request) {
  // With an empty body type the serializer writes just the head. The Content-Length set below
  // announces the bytes that the loop then writes straight to the stream.
  http::response<http::empty_body> response;
  response.version(request.version());
  response.result(answer.status);
  bool has_content_type = false;
  for (const auto& [name, value] : answer.headers) {
    response.insert(name, value);
    has_content_type = has_content_type || beast::iequals(name, "content-type");
  }
  if (!has_content_type) response.set(http::field::content_type, "application/json");
  response.keep_alive(request.keep_alive());
  response.content_length(answer.generated->size);
  http::response_serializer<http::empty_body> serializer(response);
  auto [head_error, head_bytes] = co_await http::async_write_header(stream, serializer, kAsTuple);
  if (head_error) co_return false;
  const std::uint64_t size = answer.generated->size;
  for (std::uint64_t offset = 0; offset < size;) {
    std::string piece = answer.generated->next(offset);
    // An empty piece would leave `offset` where it is and loop for ever, so it ends the
    // connection, short of the announced size.
    if (piece.empty()) co_return false;
    // Never sends more than was announced, or the surplus would be read as the start of the next
    // response. At size 10 and offset 8, a piece of 5 bytes is trimmed to 2.
    if (piece.size() > size - offset) piece.resize(static_cast<std::size_t>(size - offset));
    // Renewed for each piece, so the whole body may take far longer than the deadline as long as
    // every single write finishes within it.
    beast::get_lowest_layer(stream).expires_after(kIdleDeadline);
    auto [error, written] = co_await asio::async_write(stream, asio::buffer(piece), kAsTuple);
    if (error) co_return false;
    offset += written;
  }
  co_return response.keep_alive();
}

// Serves one connection until the client leaves, an error occurs or an answer ends it. Stream and
// script are taken by value so that the coroutine frame owns them while it is suspended.
template <class Stream>
asio::awaitable<void> serve(Stream stream, std::uint64_t connection, std::shared_ptr<detail::Script> script) {
  auto& tcp_layer = beast::get_lowest_layer(stream);
  // Kept outside the loop because a read may take in bytes of the following request, which the
  // next round must still find. The parser, in contrast, handles one message and is made anew.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    tcp_layer.expires_after(kIdleDeadline);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kAsTuple);
    if (read_error) co_return;
    http::request<http::string_body> request = parser.release();
    // An upgrade at a path without a WebSocket endpoint falls through and is recorded and answered
    // like an ordinary request.
    if (beast::websocket::is_upgrade(request)) {
      if (auto endpoint = endpoint_at(*script, &detail::Script::websockets, request)) {
        // The stream is moved away here, so this coroutine must end right after and not touch
        // `tcp_layer` again.
        co_await detail::serve_websocket(std::move(stream), std::move(request), std::move(endpoint));
        co_return;
      }
    }
    detail::Answer answer;
    auto poll = request.method() == http::verb::get ? endpoint_at(*script, &detail::Script::long_polls, request) : nullptr;
    if (poll) {
      RecordedRequest recorded = record(request, connection);
      // Recorded before the poll is admitted or held, so `wait_for_requests` can see a poll that
      // is still waiting for its answer.
      script->note(recorded);
      if (std::optional<ComputedReply> refused = detail::admit_poll(*poll, recorded)) {
        answer.status = refused->status;
        answer.body = std::move(refused->body);
      } else {
        // A hold may be longer than the idle deadline, which is therefore lifted. It is set again
        // before the answer is written.
        tcp_layer.expires_never();
        answer.body = co_await detail::hold_poll(std::move(poll), recorded);
      }
    } else {
      answer = script->answer(record(request, connection));
    }
    if (answer.delay_ms > 0) {
      // The delay runs on a timer of its own and suspends just this coroutine; other connections
      // are served meanwhile.
      tcp_layer.expires_never();
      asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(answer.delay_ms));
      auto [wait_error] = co_await timer.async_wait(kAsTuple);
      if (wait_error) co_return;
    }
    if (answer.generated) {
      tcp_layer.expires_after(kIdleDeadline);
      const bool open = co_await write_generated(stream, std::move(answer), request);
      if (!open) co_return;
      continue;
    }
    // Read out first, because `answer` is moved into `build_response` below.
    const std::optional<std::size_t> cut = answer.cut_after;
    const std::optional<std::size_t> stall = answer.stall_after;
    const std::int64_t stall_ms = answer.stall_ms;
    http::response<http::string_body> response = build_response(std::move(answer), request);
    tcp_layer.expires_after(kIdleDeadline);
    if (cut || stall) {
      const bool open = co_await write_in_parts(stream, response, cut, stall, stall_ms);
      if (!open) co_return;
      continue;
    }
    auto [write_error, written] = co_await http::async_write(stream, response, kAsTuple);
    if (write_error || !response.keep_alive()) {
      beast::error_code ignored;
      // Half-closes after the complete answer, so the client reads all of it and then the end of
      // the stream. The socket itself goes when the coroutine frame is destroyed.
      tcp_layer.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

// `context` is held by reference across suspensions, so it must outlive the coroutine; the member
// order of Server sees to that.
asio::awaitable<void> serve_tls(tcp::socket socket, std::uint64_t connection, std::shared_ptr<detail::Script> script,
                                asio::ssl::context& context) {
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), context);
  beast::get_lowest_layer(stream).expires_after(kIdleDeadline);
  auto [handshake_error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAsTuple);
  if (handshake_error) co_return;
  co_await serve(std::move(stream), connection, std::move(script));
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<detail::Script> script,
                                  asio::ssl::context* tls) {
  // Numbers count accepted connections, including those whose TLS handshake fails later. An accept
  // error ends the loop, and no further connection is taken.
  for (std::uint64_t connection = 1;; ++connection) {
    auto [accept_error, socket] = co_await acceptor.async_accept(kAsTuple);
    if (accept_error) co_return;
    // A connection that fails ends by itself; the server goes on.
    if (tls != nullptr) {
      asio::co_spawn(acceptor.get_executor(), serve_tls(std::move(socket), connection, script, *tls),
                     [](const std::exception_ptr&) {});
      continue;
    }
    asio::co_spawn(acceptor.get_executor(), serve(beast::tcp_stream(std::move(socket)), connection, script),
                   [](const std::exception_ptr&) {});
  }
}

// A self-signed certificate for 127.0.0.1 and localhost, made by the openssl tool in `folder`.
asio::ssl::context make_server_context(const std::filesystem::path& folder) {
  const std::filesystem::path key = folder / "key.pem";
  const std::filesystem::path cert = folder / "cert.pem";
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                              "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                              key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  // Also reached when the openssl tool is not installed, since the shell then returns a non-zero
  // status. The exception leaves the FakeCloud constructor.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("FakeCloud: openssl could not make a certificate");
  asio::ssl::context context(asio::ssl::context::tls_server);
  context.use_certificate_chain_file(cert.string());
  context.use_private_key_file(key.string(), asio::ssl::context::pem);
  return context;
}

}  // namespace

// Member order matters: members are destroyed in reverse, so `io` goes before `tls` and `folder`,
// and with it the suspended coroutines that refer to the TLS context.
struct FakeCloud::Server {
  std::optional<TempFolder> folder;          // the certificate, with tls
  std::optional<asio::ssl::context> tls;
  asio::io_context io{1};
  std::uint16_t port = 0;
  std::thread thread;
};

FakeCloud::FakeCloud(FakeCloudOptions options)
    : script_(std::make_shared<detail::Script>()), server_(std::make_unique<Server>()) {
  if (options.tls) {
    server_->folder.emplace("qv-fake-cloud-");
    server_->tls.emplace(make_server_context(server_->folder->path()));
  }
  // Port 0 lets the system choose a free one, read back on the next line. The acceptor already
  // listens when constructed, so a client can connect as soon as the FakeCloud constructor
  // returns.
  tcp::acceptor acceptor(server_->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  server_->port = acceptor.local_endpoint().port();
  asio::ssl::context* tls = server_->tls ? &*server_->tls : nullptr;
  // Spawned before the thread starts, because `run` returns at once when the io_context has no
  // work.
  asio::co_spawn(server_->io, accept_loop(std::move(acceptor), script_, tls), [](const std::exception_ptr&) {});
  server_->thread = std::thread([io = &server_->io] { io->run(); });
}

FakeCloud::~FakeCloud() {
  // The server's io_context is private to this object: stopping it and destroying it drops the
  // acceptor and every open connection.
  server_->io.stop();
  // `stop` does not interrupt a handler that is running, such as a reply function; the join waits
  // for it. Only then may the io_context be destroyed.
  server_->thread.join();
}

Route FakeCloud::on(std::string method, std::string path) {
  std::lock_guard lock(script_->mutex);
  script_->routes.push_back(detail::RouteScript{std::move(method), std::move(path), {}, 0, 0});
  // The route is handed out as an index, not a pointer, because later `on` calls may reallocate
  // the vector. Routes are not removed here, so the index stays valid.
  return Route(script_, script_->routes.size() - 1);
}

std::string FakeCloud::base_url() const {
  return (server_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(server_->port);
}

std::string FakeCloud::ca_file() const { return server_->folder ? (*server_->folder / "cert.pem").string() : ""; }

WsEndpoint FakeCloud::websocket(std::string path) {
  // The state is shared between the script, where `serve` finds it, and the returned handle. It is
  // bound to the server's executor.
  auto state = std::make_shared<detail::WsEndpointState>(server_->io.get_executor());
  std::lock_guard lock(script_->mutex);
  script_->websockets.emplace_back(std::move(path), state);
  return WsEndpoint(std::move(state));
}

LongPollEndpoint FakeCloud::long_poll(std::string path, std::int64_t hold_ms) {
  auto state = std::make_shared<detail::LongPollState>(server_->io.get_executor(), hold_ms);
  std::lock_guard lock(script_->mutex);
  script_->long_polls.emplace_back(std::move(path), state);
  return LongPollEndpoint(std::move(state));
}


std::uint16_t FakeCloud::port() const { return server_->port; }

// Returns a copy made under the lock, so the caller can walk it while the server goes on
// recording.
std::vector<RecordedRequest> FakeCloud::requests() const {
  std::lock_guard lock(script_->mutex);
  return script_->requests;
}

bool FakeCloud::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(script_->mutex);
  // `count` is a total since the server started, not since this call. With 2 requests recorded,
  // waiting for 3 returns after one more, and waiting for 2 returns at once.
  return script_->request_arrived.wait_for(lock, limit, [&] { return script_->requests.size() >= count; });
}

}  // namespace qv::testing
