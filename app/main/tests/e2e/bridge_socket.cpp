// tests/e2e/bridge_socket.cpp - a synchronous Beast WebSocket client with a read deadline.
#include "tests/e2e/bridge_socket.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace qv::app::main::e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Talks to the agent's bridge over one WebSocket, with blocking writes and reads that are
// asynchronous inside but waited for in place. `read_one` is the single source of messages: its
// callers sort what arrives into `replies_` or `events_` and take from those queues before reading
// again. Replies are matched by the id that `send_invoke` hands out, events by name or by arrival.
constexpr std::chrono::seconds kReadLimit{10};

struct BridgeSocket::Impl {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
};

BridgeSocket::BridgeSocket(const std::filesystem::path& info_file) : impl_(std::make_unique<Impl>()) {
  std::ifstream in(info_file);
  const nlohmann::json info = nlohmann::json::parse(in);
  const auto port = info.at("port").get<std::uint16_t>();
  const auto token = info.at("token").get<std::string>();
  impl_->ws.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // The decorator adds the token to the upgrade request, so it has to be set before the handshake
  // sends that request.
  impl_->ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
    request.set(beast::http::field::authorization, "Bearer " + token);
  }));
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), "/");
}

BridgeSocket::~BridgeSocket() {
  beast::error_code ignored;
  impl_->ws.close(websocket::close_code::normal, ignored);
}

// A blocking read would outlive SO_RCVTIMEO (Asio polls again after the timed-out receive), so the
// read runs on the socket's own io_context for at most the limit; a read cut off there leaves the
// connection unusable, and every later read fails at once.
nlohmann::json BridgeSocket::read_one() {
  beast::flat_buffer buffer;
  beast::error_code error;
  bool done = false;
  // The handler writes to locals of this call by reference, so it must have run before the
  // function returns or throws.
  impl_->ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
    error = ec;
    done = true;
  });
  // An io_context that ran out of work stays stopped; without the restart the second read's
  // run_for would return at once.
  impl_->io.restart();
  impl_->io.run_for(kReadLimit);
  if (!done) {
    beast::error_code ignored;
    impl_->ws.next_layer().cancel(ignored);
    impl_->io.restart();
    // The cancelled read still has to complete: this run lets its handler finish while `buffer`,
    // `error` and `done` exist.
    impl_->io.run();
    throw std::runtime_error("bridge read: no message within 10 s");
  }
  if (error) throw std::runtime_error("bridge read: " + error.message());
  return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
}

nlohmann::json BridgeSocket::invoke(const std::string& cmd, const nlohmann::json& args) {
  return reply_to(send_invoke(cmd, args));
}

std::uint64_t BridgeSocket::send_invoke(const std::string& cmd, const nlohmann::json& args) {
  const std::uint64_t id = next_id_++;
  const nlohmann::json message = {{"kind", "invoke"}, {"id", id}, {"cmd", cmd}, {"args", args}};
  impl_->ws.write(asio::buffer(message.dump()));
  return id;
}

nlohmann::json BridgeSocket::reply_to(std::uint64_t id) {
  while (true) {
    // Replies may come in another order than the invokes. With ids 1 and 2 sent, `reply_to(2)`
    // parks reply 1 in `replies_`, and a later `reply_to(1)` finds it here without reading.
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if ((*it)["id"] == id) {
        nlohmann::json reply = *it;
        replies_.erase(it);
        return reply;
      }
    }
    nlohmann::json next = read_one();
    (next["kind"] == "reply" ? replies_ : events_).push_back(std::move(next));
  }
}

nlohmann::json BridgeSocket::next_event(const std::string& name) {
  while (true) {
    while (!events_.empty()) {
      nlohmann::json event = events_.front();
      events_.pop_front();
      if (event["event"] == name) return event;
    }
    nlohmann::json next = read_one();
    (next["kind"] == "reply" ? replies_ : events_).push_back(std::move(next));
  }
}

nlohmann::json BridgeSocket::next_any_event() {
  // Parked events go first, which keeps the order of arrival.
  while (events_.empty()) {
    nlohmann::json next = read_one();
    (next["kind"] == "reply" ? replies_ : events_).push_back(std::move(next));
  }
  nlohmann::json event = std::move(events_.front());
  events_.pop_front();
  return event;
}

}  // namespace qv::app::main::e2e
