// qv/shell/test_bridge.cpp - the bridge's listener, its thread and its info file.
#include "qv/shell/test_bridge.hpp"

#include <cstdlib>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "bridge_session.hpp"
#include "linux/private_file.hpp"
#include "qv/async/thread.hpp"
#include "qv/log/log.hpp"
#include "qv/shell/shell_host.hpp"

namespace qv::shell {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// Opens a loopback port through which outside programs reach a ShellHost, and writes the port and
// a fresh token to a private file so that they can find it. Starting prepares the listener and the
// file on the caller's thread; from then on one thread runs the io_context and does all socket
// work. Stopping posts the shutdown to that thread and joins it.
constexpr log::Target kLog{"shell"};
}  // namespace

// Holds the shell by reference, so the shell must outlive the bridge.
struct TestBridge::Impl {
  Impl(ShellHost& host, std::string secret) : shell(host), token(std::move(secret)) {}

  asio::awaitable<void> accept_loop() {
    for (;;) {
      // as_tuple returns the error as a value, so closing the acceptor ends the loop through the
      // check below and not by an exception.
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) {
        co_return;
      }
      // A reply larger than one WebSocket frame goes out in several writes: without this the
      // second waits for the page's delayed acknowledgement (about 40 ms).
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto session = std::make_shared<BridgeSession>(std::move(socket), shell, token);
      // Ended sessions are dropped at each new connection, which keeps the list from growing with
      // every one ever made.
      std::erase_if(sessions, [](const std::weak_ptr<BridgeSession>& s) { return s.expired(); });
      sessions.push_back(session);
      asio::co_spawn(io, session->run(), asio::detached);
    }
  }

  // On the io thread: no new connections, every open one closed.
  void shut_down() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (const auto& weak : sessions) {
      if (const auto session = weak.lock()) {
        session->close();
      }
    }
    // With the guard gone, io.run() returns once the remaining handlers have finished, and the
    // join in the destructor can complete.
    work.reset();
  }

  ShellHost& shell;
  const std::string token;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::vector<std::weak_ptr<BridgeSession>> sessions;  // io thread only
  std::uint16_t port = 0;
  std::jthread thread;
};

std::optional<std::filesystem::path> test_bridge_file_from_environment() {
  const char* value = std::getenv(std::string(kTestBridgeFileVariable).c_str());
  // An unset and an empty variable both mean that no file was asked for.
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

std::expected<std::unique_ptr<TestBridge>, Error> TestBridge::start(ShellHost& shell,
                                                                    const std::filesystem::path& info_file) {
  auto token = random_hex_token(kTokenBytes);
  if (!token) {
    return std::unexpected(Error{Code::BridgeFailed, token.error().message()});
  }
  auto impl = std::make_unique<Impl>(shell, std::move(*token));
  boost::system::error_code ec;
  // Port 0 lets the system pick a free port, and the loopback address keeps the listener off the
  // network.
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    impl->acceptor.bind(endpoint, ec);
  }
  if (!ec) {
    impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    return std::unexpected(Error{Code::BridgeFailed, ec.message()});
  }
  // The real port is known only after bind.
  impl->port = impl->acceptor.local_endpoint().port();
  const nlohmann::json info = {{"port", impl->port}, {"token", impl->token}};
  // The socket already listens when the file appears, so a client that connects at once waits in
  // the backlog until accept_loop runs.
  if (auto written = write_private_file(info_file, info.dump()); !written) {
    return std::unexpected(Error{Code::BridgeFailed, written.error().message()});
  }
  // Spawned before the thread exists: this only queues the coroutine, which first runs inside
  // io->run().
  asio::co_spawn(impl->io, impl->accept_loop(), asio::detached);
  impl->thread = async::start_thread("shell-bridge", [io = &impl->io] { io->run(); });
  kLog.info("shell.bridge.started", {{"port", impl->port}});
  return std::unique_ptr<TestBridge>(new TestBridge(std::move(impl)));
}

TestBridge::TestBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TestBridge::~TestBridge() {
  // The acceptor and the session list belong to the io thread, so they are closed there. The raw
  // pointer stays valid because the join waits for that thread.
  asio::post(impl_->io, [impl = impl_.get()] { impl->shut_down(); });
  impl_->thread.join();
}

std::uint16_t TestBridge::port() const { return impl_->port; }

}  // namespace qv::shell
