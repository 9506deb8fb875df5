// bench/local-api/fanout_bench.cpp - from the capture bus to 50 WebSocket clients of 10 games.
//
// A publisher puts 2,000 gift events a second on a `CaptureBus`; one subscriber hands each event's
// JSON tree to `dispatch` (argument 0: standing in for the capture link; argument 1: the agent's
// own capture link, with its live registry over a temporary agent.db, its counters and its UI
// feed); 50 clients, five per game, read the events WebSocket. Each event carries its
// publication time in its id, so each client measures publish-to-receipt latency; the figures
// are over every message every client received. Through the capture link, "link_p50_us" and
// "link_p99_us" are its time per event: from publication to the dispatch result on the UI feed.
// "steal_pct" is the share of the time the machine's CPUs had work, over the round, that the host
// of this virtual machine took from them.
// BM_FanOutFloor: the same 50 clients and publication times against a trivial epoll server of
// one thread: a publishing thread writes each event's stamp into a pipe, the server wakes on it
// and writes one prebuilt frame with the stamp to every client. It is this machine's floor under
// the fan-out at the time. Goals, printed at the end from medians of interleaved rounds: p99 at
// most twice the floor's, and under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/epoll.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "control/services/live_registry.hpp"
#include "local_api/adapters/status.hpp"
#include "local_api/capture_link.hpp"
#include "qv/db/open.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/db/allocator.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

#include "qv/bench/figures.hpp"

#include "host_steal.hpp"
#include "quiet_log.hpp"
#include "qv/bench/percentile.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace la = qv::local_api;
using tcp = asio::ip::tcp;
using Steady = std::chrono::steady_clock;

constexpr int kGames = 10;
constexpr int kClients = 50;
constexpr int kEvents = 4000;  // two seconds at 2,000 a second
constexpr auto kSpacing = std::chrono::microseconds(500);

std::string key_of(int game) {
  std::string key = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  key += static_cast<char>('A' + game / 10);
  key += static_cast<char>('A' + game % 10);
  return key;
}

la::Resolution resolution_of(int game, std::int64_t now_ms) {
  char id[64];
  std::snprintf(id, sizeof id, "0190b000-0000-7000-8000-%012d", game);
  la::Resolution r;
  r.game_id = *qv::text::Uuid::parse_canonical(id);
  r.key_id = r.game_id;
  r.name = "game";
  r.platform = la::GamePlatform::Web;
  r.resolved_at_ms = now_ms;
  return r;
}

// Every key is in the store already: the cloud is never asked.
class NoCloud final : public la::KeyResolver {
 public:
  asio::awaitable<std::expected<la::Resolution, la::ResolveError>> resolve(std::string) override {
    co_return std::unexpected(la::ResolveError::Unavailable);
  }
};

class MemoryKeys final : public la::KeyResolutionStore {
 public:
  std::expected<std::optional<la::Resolution>, std::string> get(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    const auto found = rows_.find(hash);
    return found == rows_.end() ? std::optional<la::Resolution>() : std::optional<la::Resolution>(found->second);
  }
  std::expected<void, std::string> put(const std::string& hash, const la::Resolution& r) override {
    std::lock_guard lock(mutex_);
    rows_[hash] = r;
    return {};
  }
  std::expected<bool, std::string> remove(const std::string&) override { return false; }
  std::expected<std::vector<std::pair<std::string, la::Resolution>>, std::string> list() override { return {}; }

 private:
  std::mutex mutex_;
  std::map<std::string, la::Resolution> rows_;
};

class NoConfigs final : public la::ConfigPort {
 public:
  std::optional<la::CachedConfig> get(const qv::text::Uuid&) const override { return std::nullopt; }
  asio::awaitable<std::expected<void, std::string>> ensure(qv::text::Uuid, std::int64_t) override {
    co_return std::expected<void, std::string>{};
  }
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

// One whole message at the front of `bytes` (frames from the server are never masked): its
// payload, and how many bytes it took, or nothing while it is still incomplete. A message in
// several frames is gathered into `gathered`; control frames between them are passed over.
struct ReadMessage {
  std::string_view payload;
  std::size_t used = 0;
  bool close = false;
};

std::optional<ReadMessage> take_message(std::string_view bytes, std::string& gathered) {
  std::size_t at = 0;
  gathered.clear();
  for (;;) {
    if (bytes.size() - at < 2) return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[at]);
    std::uint64_t length = static_cast<unsigned char>(bytes[at + 1]) & 0x7f;
    std::size_t header = 2;
    if (length >= 126) {
      const std::size_t digits = length == 126 ? 2 : 8;
      if (bytes.size() - at < 2 + digits) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < digits; ++i) length = length << 8 | static_cast<unsigned char>(bytes[at + 2 + i]);
      header += digits;
    }
    if (bytes.size() - at - header < length) return std::nullopt;
    const std::string_view payload = bytes.substr(at + header, length);
    at += header + length;
    const unsigned opcode = first & 0x0f;
    if (opcode == 0x8) return ReadMessage{{}, at, true};
    if (opcode >= 0x8) continue;  // a ping or a pong between the frames of a message
    const bool final = (first & 0x80) != 0;
    if (final && gathered.empty()) return ReadMessage{payload, at, false};
    gathered.append(payload);
    if (final) return ReadMessage{gathered, at, false};
  }
}

// A game's events WebSocket, read as it arrives: the upgrade through Beast's HTTP, then every
// whole message parsed from large reads of the socket, so that one client thread keeps up with
// 100,000 messages a second. Only the stamp of each message is looked at.
asio::awaitable<void> client(std::uint16_t port, int game, std::atomic<int>& ready, std::vector<double>& latencies,
                             std::mutex& mutex) {
  tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), asio::use_awaitable);
  http::request<http::empty_body> upgrade{http::verb::get, "/v1/events?types=gift&key=" + key_of(game), 11};
  upgrade.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  upgrade.set(http::field::upgrade, "websocket");
  upgrade.set(http::field::connection, "Upgrade");
  upgrade.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  upgrade.set(http::field::sec_websocket_version, "13");
  co_await http::async_write(socket, upgrade, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response<http::empty_body> answer;
  co_await http::async_read(socket, buffer, answer, asio::use_awaitable);
  if (answer.result() != http::status::switching_protocols) co_return;
  std::vector<double> mine;
  mine.reserve(kEvents);
  std::string gathered;
  bool greeted = false;
  while (mine.size() < static_cast<std::size_t>(kEvents)) {
    const auto* data = static_cast<const char*>(buffer.data().data());
    std::optional<ReadMessage> message = take_message(std::string_view(data, buffer.size()), gathered);
    if (!message) {
      buffer.commit(co_await socket.async_read_some(buffer.prepare(1 << 16), asio::use_awaitable));
      continue;
    }
    if (message->close) break;
    const auto received = Steady::now().time_since_epoch();
    const std::string_view text = message->payload;
    const std::size_t stamp = text.find(R"("id":"tt:)");
    if (stamp != std::string_view::npos) {
      std::int64_t sent = 0;
      std::from_chars(text.data() + stamp + 9, text.data() + text.size(), sent);
      mine.push_back(std::chrono::duration<double, std::micro>(received - std::chrono::nanoseconds(sent)).count());
    } else if (!greeted) {
      greeted = true;  // the hello
      ++ready;
    }
    buffer.consume(message->used);
  }
  std::lock_guard lock(mutex);
  latencies.insert(latencies.end(), mine.begin(), mine.end());
}

asio::awaitable<void> publish_all(qv::tiktok_capture::CaptureBus bus) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto next = Steady::now();
  for (int i = 0; i < kEvents; ++i) {
    qv::tiktok_decoder::LiveEvent event;
    event.type = qv::tiktok_decoder::EventKind::Gift;
    event.ts = "2024-05-01T10:00:00.000Z";
    event.room_id = "7";
    qv::tiktok_decoder::LiveGift gift;
    gift.gift_id = "5655";
    gift.name = "Rose";
    gift.count = 1;
    event.gift = gift;
    event.id = "tt:" + std::to_string(Steady::now().time_since_epoch().count());
    co_await bus.publish(std::move(event));
    next += kSpacing;
    timer.expires_at(next);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

asio::awaitable<void> link(qv::tiktok_capture::CaptureBus::Receiver events, la::Dispatcher& dispatcher) {
  for (int i = 0; i < kEvents; ++i) {
    auto item = co_await events.recv();
    if (!item) co_return;
    const auto* event = std::get_if<qv::tiktok_decoder::LiveEvent>(item->get());
    if (event == nullptr) continue;
    const auto summary = dispatcher.dispatch(qv::json::to_sorted(event->to_json()));
    benchmark::DoNotOptimize(summary);
  }
}

// The capture link's time per event: from publication to its dispatch result on the UI feed.
asio::awaitable<void> read_ui_feed(qv::async::BroadcastReceiver<la::UiFeedItem> feed, std::vector<double>& latencies) {
  for (std::uint64_t handled = 0; handled < static_cast<std::uint64_t>(kEvents);) {
    auto item = co_await feed.recv();
    const auto received = Steady::now().time_since_epoch();
    if (const auto* lagged = std::get_if<qv::async::Lagged>(&item)) handled += lagged->missed;
    const auto* summary = std::get_if<la::UiFeedItem>(&item);
    if (summary == nullptr) {
      if (std::holds_alternative<qv::async::Closed>(item)) co_return;
      continue;
    }
    ++handled;
    const std::string id = (*summary)->event.value("id", std::string());
    if (!id.starts_with("tt:")) continue;
    const auto sent = std::chrono::nanoseconds(std::stoll(id.substr(3)));
    latencies.push_back(std::chrono::duration<double, std::micro>(received - sent).count());
  }
}

// The figures both benchmarks report of the stamps their clients received.
void report_latencies(benchmark::State& state, std::vector<double>& latencies) {
  std::ranges::sort(latencies);
  state.counters["messages"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = qv::bench::sorted_percentile(latencies, 0.50);
  state.counters["p99_us"] = qv::bench::sorted_percentile(latencies, 0.99);
  state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
}

void BM_FanOut(benchmark::State& state) {
  qv::bench::silence_log();
  qv::async::Runtime runtime;  // one worker per core, as the agent runs it
  auto clock = std::make_shared<qv::async::SystemClock>();
  const bool through_link = state.range(0) == 1;
  qv::testing::TempFolder folder("fanout-bench");
  auto database = qv::db::open_database(folder / "agent.db", runtime);
  if (!database) {
    state.SkipWithError("agent.db failed");
    return;
  }
  auto registry = std::make_shared<qv::app::control::LiveRegistry>(
      *database, std::make_shared<qv::control_channel::Outbox>(), *clock);
  la::LocalApiPorts ports;
  ports.live = std::make_shared<qv::app::local_api::RegistryStatus>(registry, nullptr, nullptr);
  ports.configs = std::make_shared<NoConfigs>();
  ports.sessions = std::make_shared<NoSessions>();
  ports.clock = clock;
  la::LocalApiState api({}, ports, {});
  auto rows = std::make_shared<MemoryKeys>();
  for (int g = 0; g < kGames; ++g) static_cast<void>(rows->put(la::key_sha256_hex(key_of(g)), resolution_of(g, clock->now_ms())));
  la::KeyResolverService keys(rows, std::make_shared<NoCloud>(), clock, api.hub, runtime);
  la::Dispatcher dispatcher(ports.configs, std::make_shared<NoStates>(), clock);
  la::RouteHandlers handlers;
  handlers.events_ws = la::events_ws_handler(api, keys, dispatcher, runtime);
  auto server = la::local_api_bind(api, runtime, 0, handlers);
  if (!server) {
    state.SkipWithError("bind failed");
    return;
  }
  const std::shared_ptr<la::LocalApiState> shared_api(std::shared_ptr<void>(), &api);
  std::vector<double> latencies;
  std::vector<double> link_latencies;
  std::vector<qv::async::TaskHandle> link_readers;
  const qv::bench::CpuTicks before = qv::bench::CpuTicks::now();
  for (auto _ : state) {
    asio::io_context io;
    std::mutex mutex;
    std::atomic<int> ready{0};
    for (int i = 0; i < kClients; ++i) {
      asio::co_spawn(io, client(server->port(), i % kGames, ready, latencies, mutex), asio::detached);
    }
    std::thread readers([&] { io.run(); });
    // Publishing starts once every client has its hello.
    while (ready.load() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    qv::tiktok_capture::CaptureBus bus;
    auto events = qv::async::block_on(runtime, bus.subscribe());
    if (through_link) {
      link_readers.push_back(runtime.spawn(read_ui_feed(api.ui_feed.subscribe(), link_latencies), "ui_feed"));
      const qv::app::local_api::CaptureLinkParts parts{&runtime, registry, shared_api, &dispatcher};
      runtime.spawn(qv::app::local_api::run_capture_link(std::move(events), parts), "capture_link");
    } else {
      runtime.spawn(link(std::move(events), dispatcher), "link");
    }
    if (through_link) {
      const qv::tiktok_capture::LiveInfo live{
          "7", "rosa", *qv::text::Uuid::parse_canonical("0190a000-0000-7000-8000-00000000000a"), 1'000, false};
      qv::async::block_on(runtime, bus.publish(qv::tiktok_capture::LiveStarted{live}));
    }
    qv::async::block_on(runtime, publish_all(bus));
    readers.join();
  }
  state.counters["steal_pct"] = qv::bench::steal_percent(before);
  report_latencies(state, latencies);
  for (qv::async::TaskHandle& reader : link_readers) reader.wait();
  if (through_link) {
    state.counters["link_p50_us"] = qv::bench::percentile(link_latencies, 0.50);
    state.counters["link_p99_us"] = qv::bench::percentile(link_latencies, 0.99);
  }
  server->stop();
  server->wait();
}
BENCHMARK(BM_FanOut)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The trivial server's side: `listener` takes the 50 clients, answers each upgrade with a fixed
// 101 and a hello, then writes a frame to all of them for every stamp `stamps` brings.
void floor_server(int listener, int stamps) {
  constexpr std::string_view kSwitching =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n\x81\x10{\"type\":\"hello\"}";
  std::vector<int> clients;
  while (clients.size() < static_cast<std::size_t>(kClients)) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, chunk, sizeof chunk);
      if (got <= 0) break;
      request.append(chunk, static_cast<std::size_t>(got));
    }
    static_cast<void>(write(client, kSwitching.data(), kSwitching.size()));
    clients.push_back(client);
  }
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  epoll_event wanted{};
  wanted.events = EPOLLIN;
  wanted.data.fd = stamps;
  epoll_ctl(poller, EPOLL_CTL_ADD, stamps, &wanted);
  for (int sent = 0; sent < kEvents;) {
    epoll_event ready{};
    if (epoll_wait(poller, &ready, 1, -1) != 1) continue;
    std::int64_t batch[64];
    const ssize_t got = read(stamps, batch, sizeof batch);
    if (got <= 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(std::int64_t); ++i, ++sent) {
      char frame[64];
      const int text = std::snprintf(frame + 2, sizeof frame - 2, R"({"id":"tt:%lld"})",
                                     static_cast<long long>(batch[i]));
      frame[0] = '\x81';
      frame[1] = static_cast<char>(text);
      for (const int client : clients) static_cast<void>(write(client, frame, static_cast<std::size_t>(text) + 2));
    }
  }
  close(poller);
  for (const int client : clients) close(client);
}

void BM_FanOutFloor(benchmark::State& state) {
  std::vector<double> latencies;
  const qv::bench::CpuTicks before = qv::bench::CpuTicks::now();
  for (auto _ : state) {
    asio::io_context acceptor_io;
    tcp::acceptor acceptor(acceptor_io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    const std::uint16_t port = acceptor.local_endpoint().port();
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    std::thread server([&] { floor_server(acceptor.native_handle(), pipe_ends[0]); });
    asio::io_context io;
    std::mutex mutex;
    std::atomic<int> ready{0};
    for (int i = 0; i < kClients; ++i) {
      asio::co_spawn(io, client(port, i % kGames, ready, latencies, mutex), asio::detached);
    }
    std::thread readers([&] { io.run(); });
    while (ready.load() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto next = Steady::now();
    for (int i = 0; i < kEvents; ++i) {
      const std::int64_t stamp = Steady::now().time_since_epoch().count();
      static_cast<void>(write(pipe_ends[1], &stamp, sizeof stamp));
      next += kSpacing;
      std::this_thread::sleep_until(next);
    }
    server.join();
    readers.join();
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  state.counters["steal_pct"] = qv::bench::steal_percent(before);
  report_latencies(state, latencies);
}
BENCHMARK(BM_FanOutFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qv::db::keep_freed_memory();  // as the agent does at start-up
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter);
  const auto p99 = [&reporter](const char* name) {
    return reporter.figure(std::string(name) + "/iterations:1/real_time", "p99_us");
  };
  const std::optional<double> floor = p99("BM_FanOutFloor");
  std::printf("\n");
  qv::bench::print_floor_goal("fan-out to 50 clients, stand-in link", p99("BM_FanOut/0"), floor, 2.0, 0, 5'000);
  qv::bench::print_floor_goal("fan-out to 50 clients, capture link", p99("BM_FanOut/1"), floor, 2.0, 0, 5'000);
  return 0;
}
