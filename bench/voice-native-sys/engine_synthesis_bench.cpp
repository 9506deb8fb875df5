// engine_synthesis_bench - whole synthesis runs of the speech engine on the real-size synthetic
// "bench" model with a bench-width voice of 100 prompt frames: a 50-token text (one chunk) and a
// 300-token text (six chunks of 50), with 1 engine thread on one core and 2 threads on two cores.
// The end of speech never fires on this model, so every chunk runs its whole frame budget.
//
// Counters: rtf (wall time / audio time), step_ms and decode_ms (per frame, from the engine's
// summary line), prefill_ms (first chunk), first_audio_ms (call to first on_audio). BM_FrameStep
// runs frame steps alone and counts the backend's OS allocations after the first one. The goal at
// the end: the real-time factor at 2 threads on two processors at most 0.6 of the one at 1.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "engine_bench.hpp"
#include "qv/bench/figures.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_native_sys/qvtts.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/frame_step_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace vns = qv::voice_native_sys;
namespace qvtts = qv::voice_native_sys::qvtts;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_model;   // set by main before any case runs
std::string g_voices;  // voices file with the voice "bench"
cpu_set_t g_all_cpus;  // the process's affinity at start

std::vector<std::string> g_lines;  // engine log lines of the current case
void keep(qvt_log_level, const char* text, void*) { g_lines.emplace_back(text); }

// Restricts the process (and the engine's workers made after this) to its first `cores` CPUs.
void pin_to(int cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &g_all_cpus)) {
      CPU_SET(cpu, &set);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof set, &set);
}

vns::QvtContextPtr open_context(int threads) { return vns::bench::open_context(g_model, threads); }

// Sentences of nine one-token words and a full stop: ten tokens each.
std::string text_of(int tokens) {
  static const char* words[] = {"hello", "world", "the", "is", "a", "hola", "mundo"};
  std::string text;
  int w = 0;
  for (int s = 0; s < tokens / 10; ++s) {
    for (int i = 0; i < 9; ++i) text += std::string(text.empty() ? "" : " ") + words[w++ % 7];
    text += ".";
  }
  return text;
}

double number_after(const std::string& line, const std::regex& pattern) {
  std::smatch m;
  return std::regex_search(line, m, pattern) ? std::stod(m[1]) : -1.0;
}

struct Listener {
  Clock::time_point start;
  double first_audio_ms = -1.0;
  std::size_t samples = 0;
  static bool receive(const float*, std::uint64_t n, void* user) {
    auto* self = static_cast<Listener*>(user);
    if (self->first_audio_ms < 0) {
      self->first_audio_ms = std::chrono::duration<double, std::milli>(Clock::now() - self->start).count();
    }
    self->samples += n;
    return true;
  }
};

void BM_Synthesis(benchmark::State& state) {
  const int tokens = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  pin_to(threads);
  auto ctx = open_context(threads);
  qvt_voice* voice = qvt_voice_named(ctx.get(), g_voices.c_str(), "bench");
  if (voice == nullptr) {
    state.SkipWithError(qvt_last_error());
    return;
  }
  const std::string text = text_of(tokens);
  Listener listener;
  const qvt_tts_params p = vns::bench::greedy_params(text, voice, &Listener::receive, &listener);
  double wall_ms = 0.0;
  for (auto _ : state) {
    g_lines.clear();
    listener = {Clock::now(), -1.0, 0};
    if (qvt_synthesize(ctx.get(), &p, nullptr) != QVT_OK) {
      state.SkipWithError(qvt_last_error());
      break;
    }
    wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - listener.start).count();
  }
  const double audio_s = static_cast<double>(listener.samples) / qvt_sample_rate(ctx.get());
  state.counters["rtf"] = wall_ms / 1000.0 / audio_s;
  state.counters["audio_s"] = audio_s;
  state.counters["first_audio_ms"] = listener.first_audio_ms;
  const std::regex prefill(R"(chunk 1/\d+: \d+ tokens, prefill ([0-9.]+) ms)");
  const std::regex step(R"(step ([0-9.]+) ms/frame)");
  const std::regex decode(R"(decode ([0-9.]+) ms/frame)");
  for (const auto& line : g_lines) {
    if (const double v = number_after(line, prefill); v >= 0) state.counters["prefill_ms"] = v;
    if (const double v = number_after(line, step); v >= 0) state.counters["step_ms"] = v;
    if (const double v = number_after(line, decode); v >= 0) state.counters["decode_ms"] = v;
  }
  qvt_voice_free(voice);
  sched_setaffinity(0, sizeof g_all_cpus, &g_all_cpus);
}

// Frame steps after a 150-row prefill, all inside one 256-row window.
void BM_FrameStep(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  pin_to(threads);
  auto ctx = open_context(threads);
  qvt_context& c = *ctx;
  const std::int32_t start = 150;
  if (!qvtts::ensure_kv_capacity(c.kv, c.hparams, *c.backend, 256)) {
    state.SkipWithError("KV cache allocation failed");
    return;
  }
  std::vector<std::int32_t> ids(start);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(260 + i % 70);
  if (!qvtts::prefill(c, nullptr, ids.data(), start, 0, nullptr)) {
    state.SkipWithError(qvt_last_error());
    return;
  }
  std::vector<float> latent = c.weights.bos_emb;
  std::vector<float> noise(c.hparams.ldim, 0.0f);
  std::vector<float> next(c.hparams.ldim);
  std::int32_t k = start;
  std::uint64_t allocs_after_first = 0;
  for (auto _ : state) {
    qvtts::FrameStepOutput out{0.0f, next, {}};
    if (!qvtts::run_frame_step(c, latent, noise, k, 1, out)) {
      state.SkipWithError(qvt_last_error());
      break;
    }
    if (k++ == start) allocs_after_first = c.backend->stats().os_allocations;
    latent.swap(next);
    if (k == 255) k = start + 1;
  }
  state.counters["os_allocs"] = static_cast<double>(c.backend->stats().os_allocations - allocs_after_first);
  sched_setaffinity(0, sizeof g_all_cpus, &g_all_cpus);
}

BENCHMARK(BM_Synthesis)
    ->Args({50, 1})
    ->Args({50, 2})
    ->Args({300, 1})
    ->Args({300, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_FrameStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  sched_getaffinity(0, sizeof g_all_cpus, &g_all_cpus);
  qvt_log_set(&keep, nullptr);
  const qv::testing::TempFolder folder("qv-synthesis-bench-");
  g_model = (folder / "bench.gguf").string();
  g_voices = (folder / "voices.gguf").string();
  if (!vns::bench::write_bench_model(g_model) || !vns::bench::write_bench_voices(g_voices)) return 1;
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter, 1);
  for (const int tokens : {50, 300}) {
    const std::string prefix = "BM_Synthesis/" + std::to_string(tokens) + "/";
    qv::bench::print_ratio("speech engine, " + std::to_string(tokens) + " tokens: real-time factor at 2 threads / 1",
                           reporter.figure(prefix + "2/iterations:1/real_time", "rtf"),
                           reporter.figure(prefix + "1/iterations:1/real_time", "rtf"), "<= 0.6");
  }
  return 0;
}
