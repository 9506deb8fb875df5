// tests/support/bridge_client.cpp - a synchronous Beast WebSocket client with read time-outs.
#include "support/bridge_client.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace qv::shell::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using nlohmann::json;

struct BridgeClient::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
};

BridgeInfo read_bridge_info(const std::filesystem::path& file) {
  std::ifstream in(file);
  const json info = json::parse(in);
  return BridgeInfo{info.at("port").get<std::uint16_t>(), info.at("token").get<std::string>()};
}

std::expected<std::unique_ptr<BridgeClient>, BridgeClient::Refused> BridgeClient::connect(
    std::uint16_t port, std::optional<std::string> authorization) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  impl->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
  if (ec) {
    return std::unexpected(Refused{0, ec.message()});
  }
  impl->ws.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
    if (authorization) {
      request.set(beast::http::field::authorization, *authorization);
    }
  }));
  websocket::response_type response;
  impl->ws.handshake(response, "127.0.0.1", "/", ec);
  if (ec) {
    return std::unexpected(Refused{response.result_int(), ec.message()});
  }
  return std::unique_ptr<BridgeClient>(new BridgeClient(std::move(impl)));
}

std::unique_ptr<BridgeClient> BridgeClient::connect(const BridgeInfo& info) {
  auto client = connect(info.port, "Bearer " + info.token);
  if (!client) {
    throw std::runtime_error("bridge refused the connection: " + client.error().what);
  }
  return std::move(*client);
}

BridgeClient::BridgeClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BridgeClient::~BridgeClient() {
  beast::error_code ignored;
  impl_->ws.next_layer().close(ignored);
}

void BridgeClient::send_text(const std::string& text) {
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text));
}

void BridgeClient::send(const json& message) { send_text(message.dump()); }

void BridgeClient::invoke(std::uint64_t id, const std::string& cmd, const json& args) {
  send(json{{"kind", "invoke"}, {"id", id}, {"cmd", cmd}, {"args", args}});
}

void BridgeClient::emit(const std::string& event, const json& payload) {
  send(json{{"kind", "emit"}, {"event", event}, {"payload", payload}});
}

std::string BridgeClient::next_text() {
  beast::flat_buffer buffer;
  std::optional<beast::error_code> result;
  impl_->io.restart();
  impl_->ws.async_read(buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
  impl_->io.run_for(std::chrono::seconds(10));
  if (!result) {
    beast::error_code ignored;
    impl_->ws.next_layer().cancel(ignored);
    impl_->io.restart();
    impl_->io.run();
    throw std::runtime_error("no message from the bridge within 10 s");
  }
  if (*result) {
    throw std::runtime_error("bridge read failed: " + result->message());
  }
  return beast::buffers_to_string(buffer.data());
}

json BridgeClient::next() { return json::parse(next_text()); }

json BridgeClient::next_reply() {
  if (!replies_.empty()) {
    json reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
  }
  for (;;) {
    json message = next();
    if (message.at("kind") == "reply") {
      return message;
    }
    events_.push_back(std::move(message));
  }
}

json BridgeClient::next_event(const std::string& name) {
  while (!events_.empty()) {
    json event = std::move(events_.front());
    events_.pop_front();
    if (event.at("event") == name) {
      return event;
    }
  }
  for (;;) {
    json message = next();
    if (message.at("kind") == "reply") {
      replies_.push_back(std::move(message));
      continue;
    }
    if (message.at("event") == name) {
      return message;
    }
  }
}

}  // namespace qv::shell::testing
