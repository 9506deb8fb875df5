// engine_load_bench - a short synthesis of the speech engine while every processor it may use is
// busy with other work, against the same synthesis on idle processors, and two engines speaking
// at once (the reader and an action).
//
// The real-size synthetic "bench" model speaks a 10-token text with a bench-width voice of 100
// prompt frames (end of speech never fires, so the chunk runs its whole frame budget). The load is
// one spinning thread per processor of the process, free to move between them, at the engine's own
// priority: what a build or a game leaves to a streamer's agent. Cases: engine threads 1, 2 and 4,
// each quiet and loaded (run it on four processors: taskset -c 12-15). Counters: wall_ms of the
// synthesis, rtf (wall time / audio time) and slowdown (loaded wall time over quiet wall time of
// the same thread count). The goals, a slowdown of at most 3 for each thread count (each engine
// thread gets about half a processor), are printed as lines of scripts/bench's goal table.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine_bench.hpp"
#include "qv/bench/figures.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_native_sys/qvtts.hpp"

namespace vns = qv::voice_native_sys;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_model;   // set by main before any case runs
std::string g_voices;  // voices file with the voice "bench"
std::map<int, double> g_quiet_ms;  // quiet wall time per thread count, for the slowdown

void quiet(qvt_log_level, const char*, void*) {}

int allowed_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// One spinning thread per allowed processor, free to move between them, until destroyed.
class Load {
 public:
  Load() {
    for (int i = allowed_cpu_count(); i > 0; --i) {
      threads_.emplace_back([this] {
        std::uint64_t spins = 0;
        while (!stop_.load(std::memory_order_relaxed)) ++spins;
        benchmark::DoNotOptimize(spins);
      });
    }
  }
  ~Load() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

struct Listener {
  std::size_t samples = 0;
  static bool receive(const float*, std::uint64_t n, void* user) {
    static_cast<Listener*>(user)->samples += n;
    return true;
  }
};

// The parameters of every synthesis here: one sentence, greedy, counted into `listener`.
qvt_tts_params speech_params(qvt_voice* voice, Listener& listener) {
  static const std::string text = "hola mundo the world is a hola mundo hello.";
  return vns::bench::greedy_params(text, voice, &Listener::receive, &listener);
}

// range(0): engine threads; range(1): 1 with the load.
void BM_SynthesisUnderLoad(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool loaded = state.range(1) != 0;
  auto ctx = vns::bench::open_context(g_model, threads);
  qvt_voice* voice = qvt_voice_named(ctx.get(), g_voices.c_str(), "bench");
  if (voice == nullptr) {
    state.SkipWithError(qvt_last_error());
    return;
  }
  Listener listener;
  const qvt_tts_params p = speech_params(voice, listener);
  // A first run outside the measure: first-touch of the caches and buffers.
  if (qvt_synthesize(ctx.get(), &p, nullptr) != QVT_OK) {
    state.SkipWithError(qvt_last_error());
    qvt_voice_free(voice);
    return;
  }
  std::optional<Load> load;
  if (loaded) load.emplace();
  double wall_ms = 0.0;
  for (auto _ : state) {
    listener = {};
    const auto start = Clock::now();
    if (qvt_synthesize(ctx.get(), &p, nullptr) != QVT_OK) {
      state.SkipWithError(qvt_last_error());
      break;
    }
    wall_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  load.reset();
  wall_ms /= static_cast<double>(state.iterations());
  const double audio_s = static_cast<double>(listener.samples) / qvt_sample_rate(ctx.get());
  state.counters["wall_ms"] = wall_ms;
  state.counters["rtf"] = wall_ms / 1000.0 / audio_s;
  if (!loaded) g_quiet_ms[threads] = wall_ms;
  if (loaded && g_quiet_ms.contains(threads)) {
    state.counters["slowdown"] = wall_ms / g_quiet_ms[threads];
  }
  qvt_voice_free(voice);
}

// Two engines of 2 threads each speaking at once on four processors (the reader and an action).
void BM_TwoEngines(benchmark::State& state) {
  auto first = vns::bench::open_context(g_model, 2);
  auto second = vns::bench::open_context(g_model, 2);
  qvt_voice* voice_a = qvt_voice_named(first.get(), g_voices.c_str(), "bench");
  qvt_voice* voice_b = qvt_voice_named(second.get(), g_voices.c_str(), "bench");
  if (voice_a == nullptr || voice_b == nullptr) {
    state.SkipWithError(qvt_last_error());
    return;
  }
  const auto speak = [](qvt_context* ctx, qvt_voice* voice) {
    Listener listener;
    const qvt_tts_params p = speech_params(voice, listener);
    return qvt_synthesize(ctx, &p, nullptr) == QVT_OK;
  };
  (void)speak(first.get(), voice_a);
  (void)speak(second.get(), voice_b);
  double wall_ms = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bool ok_b = false;
    std::thread other([&] { ok_b = speak(second.get(), voice_b); });
    const bool ok_a = speak(first.get(), voice_a);
    other.join();
    if (!ok_a || !ok_b) {
      state.SkipWithError(qvt_last_error());
      break;
    }
    wall_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  state.counters["wall_ms"] = wall_ms / static_cast<double>(state.iterations());
  qvt_voice_free(voice_a);
  qvt_voice_free(voice_b);
}

BENCHMARK(BM_TwoEngines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK(BM_SynthesisUnderLoad)
    ->ArgNames({"threads", "loaded"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qvt_log_set(&quiet, nullptr);
  const qv::testing::TempFolder folder("qv-load-bench-");
  g_model = (folder / "bench.gguf").string();
  g_voices = (folder / "voices.gguf").string();
  if (!vns::bench::write_bench_model(g_model) || !vns::bench::write_bench_voices(g_voices)) return 1;
  qv::bench::FiguresReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  for (const int threads : {1, 2, 4}) {
    const std::string name =
        "BM_SynthesisUnderLoad/threads:" + std::to_string(threads) + "/loaded:1/iterations:3/real_time";
    const std::string engine = threads == 1 ? "1 thread" : std::to_string(threads) + " threads";
    qv::bench::print_at_most("speech engine, " + engine + ": loaded / quiet wall time",
                             reporter.figure(name, "slowdown"), "", 2, 3.0);
  }
  return 0;
}
