// bench/control/control_bench.cpp - the control channel's hot paths and its request rates.
//
// Decode and encode of typical envelopes (with allocations per operation), `count_event` while a
// reader takes a summary snapshot every millisecond, and, on the virtual clock over the scripted
// transport, how many requests the client makes per minute when idle in long-poll mode and when
// every request is refused.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "client_harness.hpp"
#include "control/services/live_registry.hpp"
#include "qv/async/runtime.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/db/open.hpp"
#include "qv/log/log.hpp"
#include "qv/testing/temp_folder.hpp"

namespace {

// Constant-initialised, so allocations made while the strings below are built, before main,
// already find a valid counter. It covers the whole process and every thread.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Replaces the global allocator, so library code is counted along with the channel's own. The
// default array form forwards here too. A request for zero bytes asks malloc for one, since
// malloc(0) may return null and that would be taken for exhaustion. Relaxed order is enough, as
// only the total is read.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to hand it
// to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::control_channel {
namespace {

// Log events are dropped, so the figures measure the channel and not the log writer.
struct NullSink final : log::Sink {
  void write(const log::Record&) override {}
};

// Built once before main, so the decode benchmarks count only what decoding allocates and not the
// making of the text.
const std::string kPing = R"({"v":1,"type":"ping","id":"0190a8b2-0000-7000-8000-000000000001","data":{"ts":1767225600000}})";
const std::string kHello =
    R"({"v":1,"type":"hello","id":"0190a8b2-0000-7000-8000-000000000002","data":{"server_time":"2026-01-01T00:00:00Z",)"
    R"("config_versions":{"0190a8b2-0000-7000-8000-00000000000a":3,"0190a8b2-0000-7000-8000-00000000000b":1},)"
    R"("roblox_sessions":[{"session_id":"rb-1","game_id":"0190a8b2-0000-7000-8000-00000000000a","roblox_user_id":"77",)"
    R"("selected_by":"viewer"}],"latest_version":"0.1.44200"}})";

// Takes the growth of the process-wide counter over the loop and divides it by the iterations:
// 3,000 allocations in 1,000 iterations give 3. Another thread allocating meanwhile would be
// counted too, so this suits only bodies that run alone.
void run_with_allocations(benchmark::State& state, const auto& body) {
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) body();
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodePing(benchmark::State& state) {
  run_with_allocations(state, [] { benchmark::DoNotOptimize(decode_envelope(kPing)); });
}
BENCHMARK(BM_DecodePing);

void BM_DecodeHello(benchmark::State& state) {
  run_with_allocations(state, [] { benchmark::DoNotOptimize(decode_envelope(kHello)); });
}
BENCHMARK(BM_DecodeHello);

void BM_EncodePong(benchmark::State& state) {
  run_with_allocations(state, [] { benchmark::DoNotOptimize(encode_outbound(Pong{1767225600000})); });
}
BENCHMARK(BM_EncodePong);

void BM_EncodeSummary(benchmark::State& state) {
  // Made outside the measured body, so its vector of games is not charged to encoding.
  const Summary summary{testing::game(1), LiveCounters{120, 40, 9000, 310, 1200, 25, 8, 2},
                        {testing::game(1), testing::game(2)}, false};
  run_with_allocations(state, [&] { benchmark::DoNotOptimize(encode_outbound(summary)); });
}
BENCHMARK(BM_EncodeSummary);

void BM_CountEventWithSnapshotReader(benchmark::State& state) {
  // Declared first and so destroyed last, after the database and the runtime that work inside the
  // folder.
  qv::testing::TempFolder folder("qv-control-bench-");
  async::Runtime runtime(async::RuntimeOptions{2, 2});
  auto database = db::open_database(folder.path() / "agent.db", runtime);
  if (!database) {
    state.SkipWithError("database did not open");
    return;
  }
  async::SystemClock clock;
  app::control::LiveRegistry registry(*database, std::make_shared<Outbox>(), clock);
  registry.begin_live(testing::game(9), "room", "host", false, clock.now_ms());
  // Parsed before the loop, so the timing holds counting and no JSON parsing. The mask in the loop
  // relies on there being exactly four entries.
  const json::Value events[] = {json::Value::parse(R"({"type":"gift","gift":{"count":1,"diamonds_total":5}})"),
                                json::Value::parse(R"({"type":"like","like":{"count":15}})"),
                                json::Value::parse(R"({"type":"comment"})"),
                                json::Value::parse(R"({"type":"viewers","viewers":{"current":300}})")};
  std::atomic<bool> stop{false};
  // Uses the registry and the stop flag by reference, so it has to be joined before either leaves
  // scope.
  std::thread reader([&] {
    while (!stop.load()) {
      benchmark::DoNotOptimize(registry.summary_snapshot());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::size_t i = 0;
  // The mask cycles through the four events: i = 5 picks index 1, the like.
  for (auto _ : state) registry.count_event(events[i++ & 3]);
  // The flag goes up before the join, or the reader would loop forever; destroying the thread
  // unjoined would end the process.
  stop = true;
  reader.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountEventWithSnapshotReader);

struct RequestRates {
  double connects = 0;  // WebSocket attempts per minute
  double polls = 0;
  double posts = 0;
};

// Requests (connects, polls, posts) per virtual minute over ten minutes.
RequestRates requests_per_minute(bool refusing) {
  ClientConfig config = testing::test_config();
  config.start_with_long_poll = !refusing;
  testing::Harness h(config);
  // Both modes get refused WebSocket attempts. A thousand answers over ten virtual minutes cover
  // up to 100 attempts a minute.
  for (int i = 0; i < 1000; ++i) h.connector->fail(WsError::http(401));
  if (refusing) {
    for (int i = 0; i < 1000; ++i) {
      h.api->post_answers.push_back(std::unexpected(testing::http_error(503)));
    }
  }
  h.start();
  constexpr std::int64_t kMinutes = 10;
  // Advances virtual time in 1,200 steps of half a second, so the ten minutes do not have to pass
  // in real time.
  for (std::int64_t ms = 0; ms < kMinutes * 60'000; ms += 500) {
    // Releases an empty poll answer only once the clock has reached 25 s for each poll seen so
    // far: with one poll recorded nothing is sent before 25,000 ms, with two nothing before 50,000
    // ms. This stands in for a server that holds an idle poll open; answering at once would
    // measure a tight loop instead.
    if (!refusing && h.api->poll_tokens.size() * 25'000 <= static_cast<std::size_t>(ms)) {
      static_cast<void>(h.api->poll_answers->try_send(std::vector<ServerMessage>{}));
    }
    h.advance(500);
  }
  // The count becomes a double before the division, so 24 requests give 2.4 a minute and not 2.
  const auto per_minute = [](std::size_t count) { return static_cast<double>(count) / kMinutes; };
  return RequestRates{per_minute(h.connector->requests.size()), per_minute(h.api->poll_tokens.size()),
                      per_minute(h.api->posts.size())};
}

void BM_RequestsPerMinute(benchmark::State& state) {
  const bool refusing = state.range(0) == 1;
  RequestRates rates;
  for (auto _ : state) rates = requests_per_minute(refusing);
  state.counters["connects/min"] = rates.connects;
  state.counters["polls/min"] = rates.polls;
  state.counters["posts/min"] = rates.posts;
  state.SetLabel(refusing ? "refusing cloud" : "idle long-poll");
}
// Argument 0 is the idle long-poll case and 1 the refusing one. One iteration is enough because
// the result is a count on the virtual clock; the time reported is only what the simulation cost.
BENCHMARK(BM_RequestsPerMinute)->Arg(0)->Arg(1)->Iterations(1);

}  // namespace
}  // namespace qv::control_channel

int main(int argc, char** argv) {
  // Installed before any benchmark runs, so no log output falls inside a measurement.
  qv::log::set_sink(std::make_shared<qv::control_channel::NullSink>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
