// bench/local-api/local_api_bench.cpp - requests per second and latency through the local API's
// host guard, CORS layer and router, against a do-nothing epoll server.
//
// The server runs on a Runtime of 2 worker threads; 50 keep-alive connections, driven by client
// coroutines on 2 threads of their own, each send GET "/v1/status" (a CORS path, so both layers
// act) one after the other. "req/s" counts answered requests over the wall time of the batch;
// "p50_us" and "p99_us" are the latencies of single requests as the clients measured them.
// BM_StatusFloor: the same clients against the floor, two threads each with an epoll loop of its
// own over a listener of the same port, that answer every request with the local API's answer
// bytes. Both run seven times, interleaved; the goal, printed at the end: the local API's req/s at
// least 0.8 of the floor's.
#include <benchmark/benchmark.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"

#include "quiet_log.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kConnections = 50;
constexpr int kRequestsPerConnection = 400;

asio::awaitable<void> client(std::uint16_t port, std::vector<double>& latencies_us, std::mutex& mutex) {
  tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), asio::use_awaitable);
  socket.set_option(tcp::no_delay(true));
  http::request<http::empty_body> request{http::verb::get, "/v1/status", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::origin, "http://127.0.0.1:" + std::to_string(port));
  beast::flat_buffer buffer;
  std::vector<double> mine;
  mine.reserve(kRequestsPerConnection);
  for (int i = 0; i < kRequestsPerConnection; ++i) {
    const auto start = Clock::now();
    co_await http::async_write(socket, request, asio::use_awaitable);
    http::response<http::string_body> response;
    co_await http::async_read(socket, buffer, response, asio::use_awaitable);
    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::lock_guard lock(mutex);
  latencies_us.insert(latencies_us.end(), mine.begin(), mine.end());
}

// The 50 clients against `port`, once per iteration: requests per second and latencies.
void drive_clients(benchmark::State& state, std::uint16_t port) {
  double total_requests = 0;
  double total_seconds = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    asio::io_context io;
    std::mutex mutex;
    for (int i = 0; i < kConnections; ++i) asio::co_spawn(io, client(port, latencies, mutex), asio::detached);
    const auto start = Clock::now();
    std::thread second([&] { io.run(); });
    io.run();
    second.join();
    total_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    total_requests += kConnections * kRequestsPerConnection;
  }
  std::ranges::sort(latencies);
  const auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))]; };
  state.counters["req/s"] = total_requests / total_seconds;
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

// The local API as the agent serves /v1/status, on a Runtime of 2 workers.
class StatusServer {
 public:
  StatusServer() {
    handlers_.status = [](qv::local_api::Request&,
                          const qv::local_api::PathParams&) -> asio::awaitable<qv::local_api::Response> {
      co_return qv::local_api::json_response(200, {{"api", "local/v1"}, {"connected_games", 0}});
    };
    auto bound = qv::local_api::local_api_bind(api_, runtime_, 0, handlers_);
    if (bound) server_.emplace(std::move(*bound));
  }
  ~StatusServer() {
    if (!server_) return;
    server_->stop();
    server_->wait();
  }
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  [[nodiscard]] bool bound() const { return server_.has_value(); }
  [[nodiscard]] std::uint16_t port() const { return server_->port(); }

 private:
  qv::async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
  qv::local_api::LocalApiState api_{{}, {}, {}};
  qv::local_api::RouteHandlers handlers_;
  std::optional<qv::local_api::ServerHandle> server_;
};

// The bytes the local API answers the clients' request with.
std::string status_answer(std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  http::request<http::empty_body> request{http::verb::get, "/v1/status", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::origin, "http://127.0.0.1:" + std::to_string(port));
  http::write(socket, request);
  std::string answer;
  const std::size_t head = asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n\r\n");
  const std::string_view header = "Content-Length: ";
  const std::size_t at = answer.find(header);
  const std::size_t length = at < head ? std::stoul(answer.substr(at + header.size())) : 0;
  if (answer.size() < head + length) {
    asio::read(socket, asio::dynamic_buffer(answer), asio::transfer_exactly(head + length - answer.size()));
  }
  return answer;
}

void BM_StatusThroughGuards(benchmark::State& state) {
  qv::bench::silence_log();
  StatusServer server;
  if (!server.bound()) {
    state.SkipWithError("bind failed");
    return;
  }
  drive_clients(state, server.port());
}
BENCHMARK(BM_StatusThroughGuards)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: two threads, each with its own listener of one port (SO_REUSEPORT) and its own epoll
// loop, answering every complete request head with `answer`. An eventfd ends the loops.
class EpollFloor {
 public:
  explicit EpollFloor(std::string answer) : answer_(std::move(answer)) {
    for (std::size_t n = 0; n < loops_.size(); ++n) {
      Loop& loop = loops_[n];
      loop.listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int on = 1;
      setsockopt(loop.listener, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port_);
      if (bind(loop.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          listen(loop.listener, 128) != 0) {
        port_ = 0;
        return;
      }
      if (n == 0) {
        socklen_t length = sizeof address;
        getsockname(loop.listener, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
      }
    }
    for (Loop& loop : loops_) loop.thread = std::thread([this, &loop] { run(loop); });
  }
  ~EpollFloor() {
    const std::uint64_t one = 1;
    static_cast<void>(write(stop_, &one, sizeof one));
    for (Loop& loop : loops_) {
      if (loop.thread.joinable()) loop.thread.join();
      close(loop.listener);
    }
    close(stop_);
  }
  EpollFloor(const EpollFloor&) = delete;
  EpollFloor& operator=(const EpollFloor&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  struct Loop {
    int listener = -1;
    std::thread thread;
  };

  void run(const Loop& loop) const {
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    const auto watch = [poller](int fd) {
      epoll_event wanted{};
      wanted.events = EPOLLIN;
      wanted.data.fd = fd;
      epoll_ctl(poller, EPOLL_CTL_ADD, fd, &wanted);
    };
    watch(loop.listener);
    watch(stop_);
    std::map<int, std::string> pending;  // per connection, what came after its last full request
    std::array<epoll_event, 64> ready{};
    for (;;) {
      const int count = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), -1);
      for (int i = 0; i < count; ++i) {
        const int fd = ready[static_cast<std::size_t>(i)].data.fd;
        if (fd == stop_) {
          for (const auto& [connection, rest] : pending) close(connection);
          close(poller);
          return;
        }
        if (fd == loop.listener) {
          for (int connection; (connection = accept4(loop.listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
            pending[connection];
            watch(connection);
          }
          continue;
        }
        std::string& rest = pending[fd];
        char chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
          close(fd);
          pending.erase(fd);
          continue;
        }
        rest.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = rest.find("\r\n\r\n")) != std::string::npos;) {
          rest.erase(0, end + 4);
          static_cast<void>(write(fd, answer_.data(), answer_.size()));
        }
      }
    }
  }

  std::string answer_;
  std::uint16_t port_ = 0;
  int stop_ = eventfd(0, EFD_CLOEXEC);
  std::array<Loop, 2> loops_;
};

void BM_StatusFloor(benchmark::State& state) {
  qv::bench::silence_log();
  std::string answer;
  {
    StatusServer server;
    if (!server.bound()) {
      state.SkipWithError("bind failed");
      return;
    }
    answer = status_answer(server.port());
  }
  EpollFloor floor(std::move(answer));
  if (floor.port() == 0) {
    state.SkipWithError("floor bind failed");
    return;
  }
  drive_clients(state, floor.port());
}
BENCHMARK(BM_StatusFloor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter, 7);
  const auto req_per_s = [&reporter](const char* name) { return reporter.figure(name, "req/s"); };
  std::printf("\n");
  qv::bench::print_ratio("local API /v1/status / do-nothing epoll server, req/s",
                         req_per_s("BM_StatusThroughGuards/iterations:5/real_time"),
                         req_per_s("BM_StatusFloor/iterations:5/real_time"), ">= 0.80");
  return 0;
}
