// serial_write_socket.cpp - one write at a time on the events WebSocket's socket.
#include "serial_write_socket.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

namespace qv::local_api {
namespace {

namespace asio = boost::asio;
using ErrorCode = boost::beast::error_code;

// Runs a write's completion where its handler belongs (inline when that is this strand).
template <class Completion>
void complete(Completion done, const asio::any_io_executor& fallback, ErrorCode error, std::size_t written) {
  const auto executor = asio::get_associated_executor(done, fallback);
  asio::dispatch(executor, [done = std::move(done), error, written]() mutable { std::move(done)(error, written); });
}

}  // namespace

SerialWriteSocket::SerialWriteSocket(asio::ip::tcp::socket socket)
    : socket_(std::move(socket)), writes_(std::make_shared<Writes>()) {
  writes_->socket = &socket_;
  // write_all's first try takes what the socket holds room for now and never blocks the strand.
  ErrorCode ignored;
  socket_.non_blocking(true, ignored);
}

SerialWriteSocket::~SerialWriteSocket() { writes_->socket = nullptr; }

void SerialWriteSocket::enqueue(std::vector<asio::const_buffer> pieces, Completion done) {
  writes_->waiting.push_back(Write{std::move(pieces), std::move(done)});
  if (!writes_->writing) start(writes_);
}

void SerialWriteSocket::start(const std::shared_ptr<Writes>& writes) {
  writes->writing = true;
  asio::ip::tcp::socket& socket = *writes->socket;
  asio::async_write(socket, writes->waiting.front().pieces,
                    [writes, executor = socket.get_executor()](ErrorCode error, std::size_t written) {
                      Write finished = std::move(writes->waiting.front());
                      writes->waiting.pop_front();
                      writes->writing = false;
                      if (!writes->waiting.empty()) {
                        if (writes->socket != nullptr) {
                          start(writes);
                        } else {
                          // The socket is gone: what still waits ends as its writes would have.
                          for (Write& failed : writes->waiting) {
                            complete(std::move(failed.done), executor, asio::error::operation_aborted, 0);
                          }
                          writes->waiting.clear();
                        }
                      }
                      complete(std::move(finished.done), executor, error, written);
                    });
}

bool SerialWriteSocket::write_at_once(asio::const_buffer& bytes, ErrorCode& error) {
  if (writes_->writing) return false;
  const std::size_t written = socket_.write_some(bytes, error);
  if (error == asio::error::would_block) error = {};
  if (error || written == bytes.size()) return true;
  bytes += written;
  return false;
}

}  // namespace qv::local_api
