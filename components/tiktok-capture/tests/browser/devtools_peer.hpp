// tests/browser/devtools_peer.hpp - a WebSocket server on 127.0.0.1 that plays Chrome's DevTools side.
//
// The test reads each request the client sent (`next_request`), answers with any text it likes
// (`send`), and closes the connection from the server side (`close`). A client loop runs client
// coroutines on a thread of their own and hands their results back to the test.
//
// Lives on: the server and the client loop each run on a thread of their own; the methods are
// called from the test's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>

#include "qv/json/value.hpp"

namespace qv::tiktok_capture::testing {

class DevToolsPeer {
 public:
  DevToolsPeer();
  // Closes every open connection and waits (at most 10 s) until each has ended.
  ~DevToolsPeer();
  DevToolsPeer(const DevToolsPeer&) = delete;
  DevToolsPeer& operator=(const DevToolsPeer&) = delete;

  // "ws://127.0.0.1:<port>/devtools/browser/peer"
  [[nodiscard]] std::string url() const;
  [[nodiscard]] std::uint16_t port() const;

  // The next text message any connection sent; nothing when none comes within 10 s.
  [[nodiscard]] std::optional<std::string> next_text();
  // The same, parsed (null when nothing came).
  [[nodiscard]] json::Value next_request();
  // Sends to the latest connection (waiting for the first one to be accepted).
  void send(std::string text);
  void send_json(const json::Value& message) { send(json::to_text(message)); }
  void send_binary(std::string bytes);
  // Starts the close handshake on the latest connection.
  void close();
  // Connections accepted so far.
  [[nodiscard]] std::size_t connections() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  // Owned here, not in the shared state the connections hold, so that destroying the peer ends
  // its acceptor and its connections.
  std::unique_ptr<boost::asio::io_context> io_;
  std::thread thread_;
};

// Runs coroutines on its own io thread; `run` blocks the test until the coroutine is done.
// Declare it before the peers it talks to, so that they close their connections first.
class ClientLoop {
 public:
  ClientLoop() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}
  // Waits for every coroutine with pending socket work to end, so nothing is torn down mid-flight:
  // the peers a test used must have closed their connections by then.
  ~ClientLoop() {
    guard_.reset();
    thread_.join();
  }
  ClientLoop(const ClientLoop&) = delete;
  ClientLoop& operator=(const ClientLoop&) = delete;

  template <class T>
  T run(boost::asio::awaitable<T> coro) {
    return start(std::move(coro)).get();
  }
  template <class T>
  std::future<T> start(boost::asio::awaitable<T> coro) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    boost::asio::co_spawn(io_, settle(std::move(coro), promise), boost::asio::detached);
    return future;
  }
  boost::asio::io_context& io() { return io_; }

 private:
  template <class T>
  static boost::asio::awaitable<void> settle(boost::asio::awaitable<T> coro, std::shared_ptr<std::promise<T>> promise) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(coro);
        promise->set_value();
      } else {
        promise->set_value(co_await std::move(coro));
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::thread thread_;
};

// Spins until `ready` holds or 10 s pass, for states another thread reaches without a signal of
// its own (a task falling asleep on the virtual clock).
bool eventually(const std::function<bool()>& ready);

}  // namespace qv::tiktok_capture::testing
