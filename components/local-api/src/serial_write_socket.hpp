// serial_write_socket.hpp - the events WebSocket's TCP socket, whose writes go out one at a time.
//
// Beast writes its own frames through `async_write_some` (the handshake's answer, pongs, close
// frames); the session's writer puts its text frames on the wire itself, many in one write. Every
// write here is whole (each byte of it, or an error) and starts only once the one before it has
// ended, so frames from the two never interleave. The writer first offers its bytes with
// `write_at_once`, which hands them to the socket straight away when nothing is being written;
// only what the socket does not take then waits its turn: a message that fits costs one system
// call and no trip through the executor.
//
// Lives on: the session's strand, which is the socket's executor; every call and every completion
// runs there.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace qv::local_api {

class SerialWriteSocket {
 public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  using next_layer_type = boost::asio::ip::tcp::socket;

  explicit SerialWriteSocket(boost::asio::ip::tcp::socket socket);
  ~SerialWriteSocket();
  SerialWriteSocket(const SerialWriteSocket&) = delete;
  SerialWriteSocket& operator=(const SerialWriteSocket&) = delete;

  [[nodiscard]] executor_type get_executor() noexcept { return socket_.get_executor(); }
  [[nodiscard]] boost::asio::ip::tcp::socket& next_layer() noexcept { return socket_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return socket_.async_read_some(buffers, std::forward<Token>(token));
  }

  // Writes every byte of `buffers` after the writes started before it; completes with their count.
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    std::vector<boost::asio::const_buffer> pieces(boost::asio::buffer_sequence_begin(buffers),
                                                  boost::asio::buffer_sequence_end(buffers));
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, std::vector<boost::asio::const_buffer> taken) {
          enqueue(std::move(taken), Completion(std::move(handler)));
        },
        token, std::move(pieces));
  }

  // The first step of writing all of `bytes` after the writes started before it: when nothing is
  // being written, the socket takes what it has room for at once. True when that ended the write
  // (every byte taken, or `error` set); false when the rest, now `bytes`, must go through
  // `async_write_some`.
  [[nodiscard]] bool write_at_once(boost::asio::const_buffer& bytes, boost::beast::error_code& error);

 private:
  using Completion = boost::asio::any_completion_handler<void(boost::beast::error_code, std::size_t)>;
  struct Write {
    std::vector<boost::asio::const_buffer> pieces;
    Completion done;
  };
  // Shared with the completion of the write in progress, which may run after the socket is gone.
  struct Writes {
    boost::asio::ip::tcp::socket* socket = nullptr;  // null once the socket is destroyed
    bool writing = false;
    std::deque<Write> waiting;  // the front one is being written while `writing`
  };

  void enqueue(std::vector<boost::asio::const_buffer> pieces, Completion done);
  static void start(const std::shared_ptr<Writes>& writes);

  boost::asio::ip::tcp::socket socket_;
  std::shared_ptr<Writes> writes_;
};

// Beast's close handshake ends by tearing the connection down: that of the socket underneath.
template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, SerialWriteSocket& socket, TeardownHandler&& handler) {
  boost::beast::websocket::async_teardown(role, socket.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace qv::local_api
