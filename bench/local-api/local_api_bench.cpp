// bench/local-api/local_api_bench.cpp - requests per second and latency through the local API's
// host guard, CORS layer and router.
//
// The server runs on a Runtime of 2 worker threads; 50 keep-alive connections, driven by client
// coroutines on 2 threads of their own, each send GET "/v1/status" (a CORS path, so both layers
// act) one after the other. "req/s" counts answered requests over the wall time of the batch;
// "p50_us" and "p99_us" are the latencies of single requests as the clients measured them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "qv/async/runtime.hpp"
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

void BM_StatusThroughGuards(benchmark::State& state) {
  qv::bench::silence_log();
  qv::async::Runtime runtime({.worker_threads = 2, .blocking_threads = 1});
  qv::local_api::LocalApiState api({}, {}, {});
  qv::local_api::RouteHandlers handlers;
  handlers.status = [](qv::local_api::Request&,
                       const qv::local_api::PathParams&) -> asio::awaitable<qv::local_api::Response> {
    co_return qv::local_api::json_response(200, {{"api", "local/v1"}, {"connected_games", 0}});
  };
  auto server = qv::local_api::local_api_bind(api, runtime, 0, handlers);
  if (!server) {
    state.SkipWithError("bind failed");
    return;
  }
  double total_requests = 0;
  double total_seconds = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    asio::io_context io;
    std::mutex mutex;
    for (int i = 0; i < kConnections; ++i) asio::co_spawn(io, client(server->port(), latencies, mutex), asio::detached);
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
  server->stop();
  server->wait();
}
BENCHMARK(BM_StatusThroughGuards)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
