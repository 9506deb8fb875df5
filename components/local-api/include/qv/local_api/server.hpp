// qv/local_api/server.hpp - the loopback HTTP server: bind, serve a service, stop gracefully.
//
// `bind_loopback` binds 127.0.0.1:<port> (address reuse on, backlog 128; port 0 lets the system
// choose) and reads the bound port back; `serve` then serves `service` on it until the handle is
// stopped: one coroutine per connection, HTTP/1.1 keep-alive. Stopping closes the listener at
// once (new connections are refused), closes connections that wait for their next request, and
// lets requests in progress finish and be answered before their connection closes; the server
// task then ends. A connection handed to an upgrade handler is that handler's from then on.
//
// Limits, each answered as the HTTP framework does: a request head above `header_limit_bytes`
// gets 431, a body above `body_limit_bytes` 413, a request that does not parse 400; each closes
// the connection. A connection idle for `idle_timeout_ms` between requests, or whose answer
// takes longer than that to write, is closed. Handlers themselves have no deadline (a long poll
// waits up to 25 s). While `max_connections` are open (WebSockets included), a new connection's
// request is answered 503 and the connection closed: the server keeps descriptors for what it
// serves rather than dropping a kept connection that a game or overlay may be about to use.
//
// Only the stop ends the server. An accept that fails (out of descriptors: EMFILE, ENFILE; out of
// memory: ENOBUFS, ENOMEM; or anything else) is tried again after 100 ms, the wait doubling to
// 1 s while accepts keep failing, on `clock` (the system's when none is given); the first failure
// of a run is logged "local_api.server.error", the first success after it
// "local_api.server.accepting".
//
// Lives on: the handle on any thread; the server on the runtime's workers.
// Errors: qv::local_api::ServeError when binding fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/task.hpp"
#include "qv/local_api/error.hpp"
#include "qv/local_api/http.hpp"

namespace qv::local_api {

struct ServerLimits {
  std::size_t header_limit_bytes = 16 * 1024;
  std::size_t body_limit_bytes = 64 * 1024;
  std::int64_t idle_timeout_ms = 30'000;
  std::size_t max_connections = 512;
};

using Service = std::function<boost::asio::awaitable<Response>(Request&)>;

// A running server. Copies share it; stopping twice is harmless.
class ServerHandle {
 public:
  struct Control;
  ServerHandle(std::uint16_t port, std::shared_ptr<Control> control, async::TaskHandle task);

  [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
  // Completes the stop signal; returns at once.
  void stop() const;
  // Waits until the server task has ended (after a stop, once every request in progress is answered).
  [[nodiscard]] boost::asio::awaitable<void> join() const;
  [[nodiscard]] bool done() const;
  void wait() const;
  // Ends the server task at once, requests in progress included.
  void abort() const;

 private:
  std::uint16_t port_;
  std::shared_ptr<Control> control_;
  async::TaskHandle task_;
};

// A bound listener not yet served; move-only.
class BoundListener {
 public:
  struct Impl;
  explicit BoundListener(std::unique_ptr<Impl> impl);
  BoundListener(BoundListener&&) noexcept;
  BoundListener& operator=(BoundListener&&) noexcept;
  ~BoundListener();

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

[[nodiscard]] std::expected<BoundListener, ServeError> bind_loopback(async::Runtime& runtime, std::uint16_t port);
[[nodiscard]] ServerHandle serve(async::Runtime& runtime, BoundListener listener, Service service,
                                 ServerLimits limits = {}, std::shared_ptr<async::Clock> clock = nullptr);

}  // namespace qv::local_api
