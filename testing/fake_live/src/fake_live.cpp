// fake_live/src/fake_live.cpp - the site's server: one coroutine accepting, one per connection.
//
// A connection reads HTTP requests (size limit, idle deadline) and answers them while the browser
// keeps it alive; an upgrade to "/webcast/im/..." turns it into a webcast socket that gets the
// opening frames, then whatever the test pushes.
#include "qv/testing/fake_live.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <exception>
#include <thread>

#include "site_state.hpp"

namespace qv::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kBodyLimit = 1024 * 1024;
constexpr std::chrono::seconds kIdleDeadline{30};
constexpr std::size_t kSocketSlots = 4096;
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

using Socket = websocket::stream<beast::tcp_stream>;

asio::awaitable<void> socket_writer(std::shared_ptr<Socket> ws, async::QueueReceiver<SocketMessage> outgoing) {
  for (;;) {
    auto message = co_await outgoing.recv();
    if (!message) co_return;
    if (message->close) {
      [[maybe_unused]] auto [ec] = co_await ws->async_close(websocket::close_code::normal, kAsTuple);
      co_return;
    }
    ws->binary(true);
    auto [ec, n] = co_await ws->async_write(asio::buffer(message->frame), kAsTuple);
    if (ec) co_return;
  }
}

asio::awaitable<void> serve_webcast(beast::tcp_stream stream, http::request<http::string_body> request,
                                    std::shared_ptr<FakeLive::State> state) {
  stream.expires_never();
  auto ws = std::make_shared<Socket>(std::move(stream));
  ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  auto [accept_error] = co_await ws->async_accept(request, kAsTuple);
  if (accept_error) co_return;
  auto [tx, rx] = async::bounded<SocketMessage>(kSocketSlots);
  {
    std::lock_guard lock(state->mutex);
    if (state->closing) co_return;
    for (const std::string& frame : state->opening_frames) {
      [[maybe_unused]] const auto queued = tx.try_send(SocketMessage{false, frame});
    }
    state->sockets.push_back(tx);
    ++state->sockets_opened;
  }
  state->changed.notify_all();
  asio::co_spawn(ws->get_executor(), socket_writer(ws, std::move(rx)), [](const std::exception_ptr&) {});
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [ec, n] = co_await ws->async_read(buffer, kAsTuple);
    if (ec) break;
  }
  tx.close();
  {
    std::lock_guard lock(state->mutex);
    ++state->sockets_ended;
  }
  state->changed.notify_all();
}

http::response<http::string_body> build_response(Page page, const http::request<http::string_body>& request) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.result(page.status);
  response.set(http::field::content_type, page.content_type);
  response.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : page.headers) response.insert(name, value);
  response.body() = std::move(page.body);
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

asio::awaitable<void> serve(tcp::socket socket, std::shared_ptr<FakeLive::State> state) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    stream.expires_after(kIdleDeadline);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kAsTuple);
    if (read_error) co_return;
    http::request<http::string_body> request = parser.release();
    const std::string target(request.target());
    const std::string method(request.method_string());
    {
      std::lock_guard lock(state->mutex);
      state->requests.push_back(SiteRequest{method, target, std::string(request[http::field::cookie])});
    }
    state->changed.notify_all();
    if (websocket::is_upgrade(request) && target.starts_with("/webcast/im/")) {
      co_await serve_webcast(std::move(stream), std::move(request), state);
      co_return;
    }
    http::response<http::string_body> response =
        build_response(answer(*state, method, target, std::string(request[http::field::cookie])), request);
    auto [write_error, written] = co_await http::async_write(stream, response, kAsTuple);
    if (write_error || !response.keep_alive()) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<FakeLive::State> state) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAsTuple);
    if (ec) co_return;
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), state), [](const std::exception_ptr&) {});
  }
}

void send_to_sockets(FakeLive::State& state, const SocketMessage& message, std::size_t* reached) {
  std::lock_guard lock(state.mutex);
  for (auto& socket : state.sockets) {
    if (socket.try_send(message) == async::TrySend::Sent && reached != nullptr) ++*reached;
  }
}

}  // namespace

struct FakeLive::Server {
  asio::io_context io{1};
  std::thread thread;
};

FakeLive::FakeLive() : state_(std::make_shared<State>()), server_(std::make_unique<Server>()) {
  tcp::acceptor acceptor(server_->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  state_->port = acceptor.local_endpoint().port();
  asio::co_spawn(server_->io, accept_loop(std::move(acceptor), state_), [](const std::exception_ptr&) {});
  server_->thread = std::thread([io = &server_->io] { io->run(); });
}

FakeLive::~FakeLive() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  close_webcast_sockets();
  {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(5),
                             [&] { return state_->sockets_ended == state_->sockets_opened; });
    state_->sockets.clear();
  }
  // Destroying the private io_context drops the acceptor and every connection.
  server_->io.stop();
  server_->thread.join();
  server_.reset();
}

std::string FakeLive::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::uint16_t FakeLive::port() const { return state_->port; }

void FakeLive::set_account(LiveAccount account) {
  std::lock_guard lock(state_->mutex);
  state_->account = std::move(account);
}

void FakeLive::set_live(std::string unique_id, std::string user_id, std::string room_id) {
  std::lock_guard lock(state_->mutex);
  state_->handles[std::move(unique_id)] = Handle{std::move(user_id), std::move(room_id)};
}

void FakeLive::set_offline(std::string unique_id, std::string user_id) {
  std::lock_guard lock(state_->mutex);
  state_->handles[std::move(unique_id)] = Handle{std::move(user_id), std::nullopt};
}

void FakeLive::set_json(std::string path, unsigned status, std::string body) {
  std::lock_guard lock(state_->mutex);
  state_->json[std::move(path)] = JsonAnswer{status, std::move(body)};
}

void FakeLive::set_opening_frames(std::vector<std::string> frames) {
  std::lock_guard lock(state_->mutex);
  state_->opening_frames = std::move(frames);
}

std::size_t FakeLive::push_frame(std::string frame) {
  std::size_t reached = 0;
  send_to_sockets(*state_, SocketMessage{false, std::move(frame)}, &reached);
  return reached;
}

bool FakeLive::wait_for_webcast_sockets(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->sockets_opened >= count; });
}

void FakeLive::close_webcast_sockets() { send_to_sockets(*state_, SocketMessage{true, {}}, nullptr); }

std::vector<SiteRequest> FakeLive::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::optional<std::string> FakeLive::session_token() const {
  std::lock_guard lock(state_->mutex);
  return state_->session_token;
}

}  // namespace qv::testing
