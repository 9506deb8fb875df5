// voice_engine_bench.cpp - model download throughput on loopback: a 64 MiB file fetched from the
// fake cloud, written to its partial file, hashed while it arrives, checked, moved and stamped.
// Reports MB/s of wall time and the download thread's CPU milliseconds per MB; a second case
// resumes from the middle, hashing the first half from disk before fetching the rest.
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_engine/digest.hpp"
#include "qv/voice_engine/model_download.hpp"
#include "qv/voice_engine/model_files.hpp"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <fstream>

namespace qv::voice_engine {
namespace {

constexpr std::size_t kBytes = 64U << 20;
constexpr std::string_view kPath = "/org/speech/resolve/0123456789abcdef0123456789abcdef01234567/bench.bin";

std::string content() {
  std::string out(kBytes, '\0');
  std::uint64_t state = 88172645463325252ULL;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return out;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Download(benchmark::State& state) {
  const bool resume = state.range(0) != 0;
  static const std::string data = content();
  static const std::string digest = sha256_hex(data);
  qv::testing::FakeCloud cloud;
  cloud.on("GET", std::string(kPath)).reply_ranged(data);
  qv::testing::TempFolder dir("qv-voice-bench-");
  DownloaderOptions options;
  options.models_dir = dir / "models";
  options.base_url = cloud.base_url();
  options.user_agent = "qv-bench";
  auto downloader = ModelDownloader::create(std::move(options));
  const voice_core::CatalogFile entry{"bench", "bench.bin", "https://hub.example.org" + std::string(kPath), digest,
                                      data.size(), "MIT", "bench"};
  std::atomic<bool> cancel{false};
  double cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    static_cast<void>(remove_model_files(dir / "models", entry));
    if (resume) {
      std::filesystem::create_directories(dir / "models");
      std::ofstream(dir / "models" / "bench.bin.part", std::ios::binary).write(data.data(), kBytes / 2);
    }
    state.ResumeTiming();
    const double cpu_start = thread_cpu_seconds();
    auto done = run_download(**downloader, entry, {}, cancel);
    cpu += thread_cpu_seconds() - cpu_start;
    if (!done) state.SkipWithError(done.error().display().c_str());
  }
  const double megabytes = static_cast<double>(kBytes) / 1e6 * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(kBytes) * state.iterations());
  state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / megabytes;
}

BENCHMARK(BM_Download)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace qv::voice_engine

BENCHMARK_MAIN();
