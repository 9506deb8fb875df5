// log_emit_bench - time spent in the emitting thread per log event, with the real daily file sink
// on a temporary folder. Each thread times every single emit call (steady clock around the call,
// which adds the clock's own cost of some 20 ns) and the figures are the median, p99 and p99.9 of
// all calls of all threads, plus the lines the full queue dropped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qv/log/file_sink.hpp"
#include "qv/log/json_line.hpp"
#include "qv/log/log.hpp"
#include "qv/bench/percentile.hpp"

namespace {

namespace fs = std::filesystem;

constexpr qv::log::Target kLog{"bench.log"};
constexpr int kEventsPerThread = 50'000;

void BM_LogEmit(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  std::random_device seed;
  const fs::path folder = fs::temp_directory_path() / ("qv-log-bench-" + std::to_string(seed()));
  auto sink = qv::log::FileSink::start(
      {.folder = folder, .user_folders = {"", "/home/streamer"}, .now_unix_ms = {}, .files = {}});
  if (!sink) {
    state.SkipWithError(sink.error().message().c_str());
    return;
  }
  const std::shared_ptr<qv::log::Sink> previous = qv::log::set_sink(*sink);

  std::vector<std::int64_t> all_ns;
  for (auto _ : state) {
    std::vector<std::vector<std::int64_t>> per_thread(static_cast<std::size_t>(threads));
    std::barrier start(threads);
    {
      std::vector<std::jthread> workers;
      for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
          std::vector<std::int64_t>& samples = per_thread[static_cast<std::size_t>(t)];
          samples.reserve(kEventsPerThread);
          start.arrive_and_wait();
          for (int i = 0; i < kEventsPerThread; ++i) {
            const auto before = std::chrono::steady_clock::now();
            kLog.info("bench.tick", {{"thread", t},
                                     {"i", i},
                                     {"path", "/home/streamer/Quorvane/data/agent.db"},
                                     {"accessToken", "eyJhbGciOiJIUzI1NiJ9"},
                                     {"ok", true}});
            const auto after = std::chrono::steady_clock::now();
            samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count());
          }
        });
      }
    }
    for (const auto& samples : per_thread) all_ns.insert(all_ns.end(), samples.begin(), samples.end());
  }
  (*sink)->stop();
  qv::log::set_sink(previous);

  std::ranges::sort(all_ns);
  state.counters["median_ns"] = static_cast<double>(qv::bench::sorted_percentile(all_ns, 0.5));
  state.counters["p99_ns"] = static_cast<double>(qv::bench::sorted_percentile(all_ns, 0.99));
  state.counters["p999_ns"] = static_cast<double>(qv::bench::sorted_percentile(all_ns, 0.999));
  state.counters["max_ns"] = static_cast<double>(all_ns.back());
  state.counters["events"] = static_cast<double>(all_ns.size());
  state.counters["dropped"] = static_cast<double>((*sink)->dropped_lines());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The formatting share of an emit: one line built on the calling thread.
void BM_FormatJsonLine(benchmark::State& state) {
  const qv::log::PathRedactor paths(qv::log::UserFolders{"", "/home/streamer"});
  const qv::log::Field fields[] = {{"thread", 3},
                                   {"i", 12345},
                                   {"path", "/home/streamer/Quorvane/data/agent.db"},
                                   {"accessToken", "eyJhbGciOiJIUzI1NiJ9"},
                                   {"ok", true}};
  const qv::log::Record record{qv::log::Level::Info, "bench.log", "bench.tick", fields};
  for (auto _ : state) benchmark::DoNotOptimize(qv::log::format_json_line(record, 1714564800250, paths));
}

BENCHMARK(BM_FormatJsonLine);
BENCHMARK(BM_LogEmit)->Arg(8)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
