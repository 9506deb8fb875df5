// qv/shell/bridge_session.hpp - one test bridge connection: handshake, token check, page traffic.
//
// The session reads the HTTP upgrade request (8 KiB of headers at most, within 10 s), refuses it
// with 401 unless it carries the bridge's token, then acts as a page of the window "main": each
// text message goes to its page channel, and the channel's messages go out through a bounded
// queue drained by one writer. A client that lets 4096 messages pile up is disconnected.
//
// Lives on: the bridge's io thread (the session's coroutines and `close`); the channel's sink
// runs on any thread and only queues.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "qv/async/queue.hpp"
#include "qv/shell/page_channel.hpp"

namespace qv::shell {

class ShellHost;

class BridgeSession : public std::enable_shared_from_this<BridgeSession> {
 public:
  BridgeSession(boost::asio::ip::tcp::socket socket, ShellHost& shell, std::string token);

  [[nodiscard]] boost::asio::awaitable<void> run();
  void close();

 private:
  [[nodiscard]] boost::asio::awaitable<bool> handshake();
  void open_channel();
  [[nodiscard]] boost::asio::awaitable<void> write_loop();
  [[nodiscard]] bool token_matches(std::string_view authorization) const;

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  ShellHost& shell_;
  const std::string token_;
  std::optional<async::QueueReceiver<std::string>> outgoing_;
  std::shared_ptr<PageChannel> channel_;
  bool closed_ = false;
};

}  // namespace qv::shell
