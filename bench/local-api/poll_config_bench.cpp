// bench/local-api/poll_config_bench.cpp - long-poll wake latency and "/v1/config" requests per second.
//
// BM_PollWake: 500 long polls ("wait=25") of one game wait on the real server; once all are
// counted in and have had 200 ms to reach their wait, one event is appended to the game's feed, and
// the figure for each poll is the time from the append to its answer's arrival in the client's
// socket, as the kernel stamped it (SO_TIMESTAMPNS, on the wall clock, so the append is noted on
// the wall clock too). The kernel stamp leaves out the clients' own time: here 500 clients share
// two threads, and the moment such a client sees its socket readable depends on how many answers
// those two threads have still to read (each game reads its answer in a process of its own).
// "not_200" counts answers that were not a 200 with the event, or that failed; "unstamped" those
// that came without the kernel's stamp (none is expected). Each client keeps its connection open,
// as a polling game does for its next poll, until the round is over. The connections are made in
// steps, so that none waits out a dropped handshake, and reset at the end, so that no round leaves
// TIME-WAIT sockets to the next.
// "steal_pct" is the share of the time the machine's CPUs had work, over the rounds, that the host
// of this virtual machine took from them: a figure read beside a high one is the host's as much
// as the code's.
// "mem_per_poll_kb" is the growth of the process's resident memory while the 500 polls wait,
// divided by 500; it holds both ends (the client's socket and coroutine as well as the server's),
// so it bounds the server's share.
// BM_LoopbackFloor: the same wake with no server code: 500 connected sockets, each written a poll
// answer's worth of bytes by one thread per core, stamped the same way. What it measures is the
// machine's loopback and the waking of idle threads, a floor under BM_PollWake's figure at the time
// ("steal_pct" as above).
// BM_ConfigWithCachedKey: 50 keep-alive connections each send 400 GET "/v1/config" with a key
// whose resolution sits in the key cache on SQLite (a temporary agent.db made by the agent's
// migrations), so every request reads
// the cache row through the store's lock; "req/s" is over the wall time of the batch.
// The goals are printed at the end: the wake's p99 at most 1.5 times the loopback floor's of the
// same run, and under 5 ms; at least 5,000 "/v1/config" requests a second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/cores.hpp"
#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/migrate.hpp"
#include "qv/db/schema.hpp"
#include "qv/local_api/config_handler.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_poll.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"
#include "qv/testing/temp_folder.hpp"

#include "host_steal.hpp"
#include "quiet_log.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace la = qv::local_api;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;  // the clock of the kernel's receive stamps

constexpr int kPolls = 500;
constexpr int kConnections = 50;
constexpr int kRequestsPerConnection = 400;
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const qv::text::Uuid kGame = *qv::text::Uuid::parse_canonical("0190b000-0000-7000-8000-000000000001");

// The key is in the cache already: the cloud is never asked.
class NoCloud final : public la::KeyResolver {
 public:
  asio::awaitable<std::expected<la::Resolution, la::ResolveError>> resolve(std::string) override {
    co_return std::unexpected(la::ResolveError::Unavailable);
  }
};

class OneConfig final : public la::ConfigPort {
 public:
  std::optional<la::CachedConfig> get(const qv::text::Uuid&) const override {
    return la::CachedConfig{7, "2024-05-01T00:00:00.000Z", document_, false};
  }
  asio::awaitable<std::expected<void, std::string>> ensure(qv::text::Uuid, std::int64_t) override {
    co_return std::expected<void, std::string>{};
  }

 private:
  std::shared_ptr<const qv::json::Value> document_ =
      std::make_shared<const qv::json::Value>(qv::json::Value{{"rules", qv::json::Value::array()}});
};

class NoStates final : public la::EngineStateStore {
 public:
  std::expected<la::EngineState, std::string> load(const qv::text::Uuid&) override { return la::EngineState{}; }
  std::expected<void, std::string> save(const qv::text::Uuid&, const la::EngineState&) override { return {}; }
};

class NoSessions final : public la::SessionStore {
 public:
  void open(const qv::text::Uuid&, const qv::text::Uuid&, const qv::text::Uuid&, la::GamePlatform) override {}
  void close(const qv::text::Uuid&, std::int64_t) override {}
};

double resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

double quantile(std::vector<double>& values, double q) {
  if (values.empty()) return 0.0;
  std::ranges::sort(values);
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// A local API over a key cache on SQLite holding the one key.
struct Fixture {
  explicit Fixture(qv::async::Runtime& on) : runtime(on) {
    if (!store) return;
    la::Resolution row;
    row.game_id = kGame;
    row.key_id = kGame;
    row.name = "game";
    row.platform = la::GamePlatform::Web;
    row.resolved_at_ms = clock->now_ms();
    static_cast<void>(store->put(la::key_sha256_hex(kKey), row));
  }
  static la::LocalApiPorts make_ports(std::shared_ptr<qv::async::Clock> clock) {
    la::LocalApiPorts out;
    out.configs = std::make_shared<OneConfig>();
    out.sessions = std::make_shared<NoSessions>();
    out.clock = std::move(clock);
    return out;
  }
  static std::shared_ptr<la::SqliteKeyResolutionStore> open_store(const std::filesystem::path& path) {
    auto migrating = qv::db::Connection::open(path, qv::db::OpenMode::ReadWriteCreate);
    if (!migrating || !qv::db::migrate(*migrating, qv::db::migrations())) return nullptr;
    auto opened = la::SqliteKeyResolutionStore::open(path);
    return opened ? std::move(*opened) : nullptr;
  }

  qv::async::Runtime& runtime;
  qv::testing::TempFolder folder{"poll-config-bench"};
  std::shared_ptr<qv::async::SystemClock> clock = std::make_shared<qv::async::SystemClock>();
  la::LocalApiPorts ports = make_ports(clock);
  std::shared_ptr<la::SqliteKeyResolutionStore> store = open_store(folder / "agent.db");
  la::LocalApiState api{{}, ports, {}};
  la::KeyResolverService keys{store, std::make_shared<NoCloud>(), clock, api.hub, runtime};
  la::Dispatcher dispatcher{ports.configs, std::make_shared<NoStates>(), clock};
};

http::request<http::empty_body> keyed_get(std::uint16_t port, const std::string& target) {
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set("x-api-key", kKey);
  return request;
}

// Closes the sockets here: a socket's destructor would undo its linger setting, and with it the
// reset that leaves no TIME-WAIT socket behind.
void close_all(std::vector<tcp::socket>& sockets) {
  for (tcp::socket& socket : sockets) {
    beast::error_code ignored;
    static_cast<void>(socket.close(ignored));
  }
}

// A coroutine's completion that counts the coroutine in `failures` when it ended by an exception.
auto counting_failures(std::atomic<int>& failures) {
  return [&failures](const std::exception_ptr& error) {
    if (error) ++failures;
  };
}

// Asks the kernel to stamp the bytes that arrive on `socket` with their arrival time.
void stamp_arrivals(tcp::socket& socket) {
  const int on = 1;
  static_cast<void>(::setsockopt(socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on));
}

// The wall-clock time, in ns, at which the bytes waiting on `socket` arrived, as the kernel stamped
// them (stamp_arrivals); they are only looked at, and stay for the reader. Null without a stamp.
std::optional<std::int64_t> arrival_ns(tcp::socket& socket) {
  char first = 0;
  iovec peeked{&first, 1};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
  msghdr message{};
  message.msg_iov = &peeked;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  if (::recvmsg(socket.native_handle(), &message, MSG_PEEK | MSG_DONTWAIT) <= 0) return std::nullopt;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
      return std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
    }
  }
  return std::nullopt;
}

// The latencies of one round's answers, counted from `started_ns` on the wall clock. Its mutex also
// guards what the round's pollers keep beside the latencies (their sockets).
struct Arrivals {
  Arrivals(std::vector<double>& into, std::atomic<int>& unstamped_count)
      : latencies(into), unstamped(unstamped_count) {}

  std::atomic<std::int64_t> started_ns{0};
  std::mutex mutex;
  std::vector<double>& latencies;
  std::atomic<int>& unstamped;

  // Notes the arrival of what waits on `socket` now.
  void note(tcp::socket& socket) {
    const std::optional<std::int64_t> arrived = arrival_ns(socket);
    if (!arrived) {
      ++unstamped;
      return;
    }
    std::lock_guard lock(mutex);
    latencies.push_back(static_cast<double>(*arrived - started_ns.load()) / 1000.0);
  }
};

// One game's long poll on its connected socket. The connection is kept, as a polling game keeps it
// for its next poll, until every poll of the round has its answer: closing it is not part of the wake.
asio::awaitable<void> poller(tcp::socket socket, std::uint16_t port, Arrivals& arrivals, std::vector<tcp::socket>& kept,
                             std::atomic<int>& failures) {
  co_await http::async_write(socket, keyed_get(port, "/v1/events/poll?wait=25"), asio::use_awaitable);
  co_await socket.async_wait(tcp::socket::wait_read, asio::use_awaitable);
  arrivals.note(socket);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  co_await http::async_read(socket, buffer, response, asio::use_awaitable);
  if (response.result_int() != 200 || response.body().find(R"("type":"gift")") == std::string::npos) ++failures;
  std::lock_guard lock(arrivals.mutex);
  kept.push_back(std::move(socket));
}

std::uint64_t polls_in_flight(const la::LocalApiState& api) {
  std::uint64_t total = 0;
  for (const auto& [id, game] : api.connected_games->entries()) total += game.polls_in_flight;
  return total;
}

// Connects the round's polls in steps of 64, each step once the server has taken the last one's
// polls in (or `give_up` has passed). Five hundred connects at once overflow the listener's backlog
// (128); a dropped handshake waits out the kernel's retransmission (a second, then doubling), which
// can outlast the first polls' wait, and the round then never has all 500 waiting.
asio::awaitable<void> connect_polls(const la::LocalApiState& api, std::uint16_t port, Steady::time_point give_up,
                                    Arrivals& arrivals, std::vector<tcp::socket>& kept, std::atomic<int>& failures) {
  constexpr int kStep = 64;
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor);
  for (int connected = 0; connected < kPolls && Steady::now() < give_up;) {
    for (const int step_end = std::min(connected + kStep, kPolls); connected < step_end; ++connected) {
      tcp::socket socket(executor);
      co_await socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), asio::use_awaitable);
      socket.set_option(asio::socket_base::linger(true, 0));  // reset when closed: no TIME-WAIT left behind
      stamp_arrivals(socket);
      asio::co_spawn(executor, poller(std::move(socket), port, arrivals, kept, failures), counting_failures(failures));
    }
    while (polls_in_flight(api) < static_cast<std::uint64_t>(connected) && Steady::now() < give_up) {
      pause.expires_after(std::chrono::milliseconds(1));
      co_await pause.async_wait(asio::use_awaitable);
    }
  }
}

void BM_PollWake(benchmark::State& state) {
  qv::bench::silence_log();
  qv::async::Runtime runtime;  // one worker per core, as the agent runs it
  Fixture fixture(runtime);
  la::RouteHandlers handlers;
  handlers.events_poll = la::events_poll_handler(fixture.api, fixture.keys, fixture.dispatcher);
  auto server = la::local_api_bind(fixture.api, runtime, 0, handlers);
  if (!server || !fixture.store) {
    state.SkipWithError("bind or key cache failed");
    return;
  }
  la::GameFeed& feed = fixture.dispatcher.game_feed_for(kGame, "game")->feed();
  std::vector<double> latencies;
  double per_poll_kb = 0;
  std::atomic<int> failures{0};
  std::atomic<int> unstamped{0};
  const qv::bench::CpuTicks before = qv::bench::CpuTicks::now();
  for (auto _ : state) {
    asio::io_context io;
    std::vector<tcp::socket> kept;  // closed once the round is over, before `io` goes
    Arrivals arrivals(latencies, unstamped);
    const double before_kb = resident_kb();
    const auto give_up = Steady::now() + std::chrono::seconds(20);
    asio::co_spawn(io, connect_polls(fixture.api, server->port(), give_up, arrivals, kept, failures),
                   counting_failures(failures));
    std::thread second([&] { io.run(); });
    std::thread first([&] { io.run(); });
    while (polls_in_flight(fixture.api) < kPolls && Steady::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool all_waiting = polls_in_flight(fixture.api) == kPolls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    per_poll_kb = (resident_kb() - before_kb) / kPolls;
    arrivals.started_ns = Wall::now().time_since_epoch().count();
    feed.append(qv::json::Value{{"type", "gift"}}, fixture.clock->now_ms());  // ends the waiting polls either way
    first.join();
    second.join();
    close_all(kept);
    if (!all_waiting) {
      state.SkipWithError("not every poll reached its wait within 20 s");
      break;
    }
  }
  state.counters["answers"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = quantile(latencies, 0.50);
  state.counters["p99_us"] = quantile(latencies, 0.99);
  state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
  state.counters["mem_per_poll_kb"] = per_poll_kb;
  state.counters["not_200"] = failures.load();
  state.counters["unstamped"] = unstamped.load();
  state.counters["steal_pct"] = qv::bench::steal_percent(before);
  server->stop();
  server->wait();
}
BENCHMARK(BM_PollWake)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Notes the arrival of what comes on `socket`, and reads it.
asio::awaitable<void> stamp_answer(tcp::socket& socket, Arrivals& arrivals) {
  co_await socket.async_wait(tcp::socket::wait_read, asio::use_awaitable);
  arrivals.note(socket);
  std::array<char, 1024> answer{};
  co_await socket.async_read_some(asio::buffer(answer), asio::use_awaitable);
}

// What this machine's loopback and the waking of idle threads alone allow BM_PollWake (see the top
// of the file).
void BM_LoopbackFloor(benchmark::State& state) {
  asio::io_context listening;
  tcp::acceptor acceptor(listening, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  const std::string answer(400, 'x');
  const std::size_t writers = qv::async::usable_cores();
  std::vector<double> latencies;
  std::atomic<int> unstamped{0};
  const qv::bench::CpuTicks before = qv::bench::CpuTicks::now();
  for (auto _ : state) {
    asio::io_context io;
    std::vector<tcp::socket> clients;
    std::vector<tcp::socket> servers;
    for (int i = 0; i < kPolls; ++i) {
      clients.emplace_back(io).connect(acceptor.local_endpoint());
      stamp_arrivals(clients.back());
      servers.push_back(acceptor.accept());
      servers.back().set_option(asio::socket_base::linger(true, 0));  // reset when closed: no TIME-WAIT
    }
    Arrivals arrivals(latencies, unstamped);
    for (tcp::socket& client : clients) {
      asio::co_spawn(io, stamp_answer(client, arrivals), asio::detached);
    }
    std::thread second([&] { io.run(); });
    std::thread first([&] { io.run(); });
    std::atomic<bool> go{false};
    std::vector<std::jthread> writing;
    for (std::size_t w = 0; w < writers; ++w) {
      writing.emplace_back([&, w] {
        go.wait(false);  // idle until the start, as the server's workers are until the append
        for (std::size_t i = w; i < servers.size(); i += writers) {
          beast::error_code error;
          asio::write(servers[i], asio::buffer(answer), error);
          if (error) static_cast<void>(servers[i].shutdown(tcp::socket::shutdown_both, error));  // the client sees EOF
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    arrivals.started_ns = Wall::now().time_since_epoch().count();
    go = true;
    go.notify_all();
    writing.clear();
    first.join();
    second.join();
    close_all(servers);
  }
  state.counters["p50_us"] = quantile(latencies, 0.50);
  state.counters["p99_us"] = quantile(latencies, 0.99);
  state.counters["unstamped"] = unstamped.load();
  state.counters["steal_pct"] = qv::bench::steal_percent(before);
}
BENCHMARK(BM_LoopbackFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

asio::awaitable<void> config_client(std::uint16_t port, std::vector<double>& latencies, std::mutex& mutex,
                                    std::atomic<int>& failures) {
  tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), asio::use_awaitable);
  socket.set_option(tcp::no_delay(true));
  const auto request = keyed_get(port, "/v1/config");
  beast::flat_buffer buffer;
  std::vector<double> mine;
  mine.reserve(kRequestsPerConnection);
  for (int i = 0; i < kRequestsPerConnection; ++i) {
    const auto start = Steady::now();
    co_await http::async_write(socket, request, asio::use_awaitable);
    http::response<http::string_body> response;
    co_await http::async_read(socket, buffer, response, asio::use_awaitable);
    if (response.result_int() != 200) ++failures;
    mine.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
  }
  std::lock_guard lock(mutex);
  latencies.insert(latencies.end(), mine.begin(), mine.end());
}

void BM_ConfigWithCachedKey(benchmark::State& state) {
  qv::bench::silence_log();
  qv::async::Runtime runtime;  // one worker per core, as the agent runs it
  Fixture fixture(runtime);
  la::RouteHandlers handlers;
  handlers.config = la::config_handler(fixture.api, fixture.keys);
  auto server = la::local_api_bind(fixture.api, runtime, 0, handlers);
  if (!server || !fixture.store) {
    state.SkipWithError("bind or key cache failed");
    return;
  }
  double total_requests = 0;
  double total_seconds = 0;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  for (auto _ : state) {
    asio::io_context io;
    std::mutex mutex;
    for (int i = 0; i < kConnections; ++i) {
      asio::co_spawn(io, config_client(server->port(), latencies, mutex, failures), asio::detached);
    }
    const auto start = Steady::now();
    std::thread second([&] { io.run(); });
    io.run();
    second.join();
    total_seconds += std::chrono::duration<double>(Steady::now() - start).count();
    total_requests += kConnections * kRequestsPerConnection;
  }
  state.counters["req/s"] = total_requests / total_seconds;
  state.counters["p50_us"] = quantile(latencies, 0.50);
  state.counters["p99_us"] = quantile(latencies, 0.99);
  state.counters["not_200"] = failures.load();
  server->stop();
  server->wait();
}
BENCHMARK(BM_ConfigWithCachedKey)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qv::bench::FiguresReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto figure = [&reporter](const char* name, const char* counter) {
    return reporter.figure(std::string(name) + "/iterations:3/real_time", counter);
  };
  std::printf("\n");
  qv::bench::print_floor_goal("long-poll wake of 500 polls", figure("BM_PollWake", "p99_us"),
                              figure("BM_LoopbackFloor", "p99_us"), 1.5, 0, 5'000);
  qv::bench::print_at_least("/v1/config with a cached key", figure("BM_ConfigWithCachedKey", "req/s"), "req/s", 0,
                            5'000);
  return 0;
}
