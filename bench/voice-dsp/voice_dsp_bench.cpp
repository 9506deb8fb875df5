// voice_dsp_bench.cpp - time stretch plus the full mastering chain on one core, as times real
// time: ten seconds of 24 kHz speech-like audio pushed in engine-sized blocks of 2400 samples.
#include "qv/voice_dsp/master_chain.hpp"
#include "qv/voice_dsp/stretcher.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qv::voice_dsp {
namespace {

constexpr std::uint32_t kRateHz = 24000;
constexpr std::size_t kSeconds = 10;
// Must divide the input length exactly, because the loops below take full blocks with no shorter
// last one: 24000 * 10 / 2400 = 100 blocks of 100 ms.
constexpr std::size_t kBlock = 2400;

// A voiced tone with harmonics and a little hiss, so every stage has work to do.
std::vector<float> speech_like() {
  std::vector<float> out(kRateHz * kSeconds);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRateHz;
    float v = 0.0F;
    // Harmonics of 140 Hz up to 1120 Hz, each at 0.3 / h. Even if all peaks met, the sum would
    // stay near 0.82, so the signal remains inside -1 to 1.
    for (int h = 1; h <= 8; ++h) v += 0.3F / h * std::sin(2.0F * std::numbers::pi_v<float> * 140.0F * h * t);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run.
    noise = noise * 1664525U + 1013904223U;
    // The upper 24 bits fit a float exactly; scaled, they give hiss from -0.025 to just under
    // 0.025.
    v += 0.05F * (static_cast<float>(noise >> 8) / 16777216.0F - 0.5F);
    // The level swings between 0.2 and 1.0 three times a second, so the chain meets loud and quiet
    // passages.
    out[i] = v * (0.6F + 0.4F * std::sin(2.0F * std::numbers::pi_v<float> * 3.0F * t));
  }
  return out;
}

// Each iteration is one complete utterance: all blocks pushed, then the stretcher finished and the
// chain drained. Both objects are reused by the next iteration.
void run(benchmark::State& state, float speed, bool master) {
  const std::vector<float> input = speech_like();
  auto stretcher = Stretcher::create(kRateHz, speed);
  auto chain = MasterChain::create(kRateHz, MasterConfig{true, true, true, 3.0F, true});
  std::vector<float> staging;
  // Clearing keeps the capacity, so appending allocates inside the timed loop only if one step
  // yields more than 8192 samples.
  staging.reserve(8192);
  std::size_t produced = 0;
  const SampleSink append = [&](std::span<const float> block) { staging.insert(staging.end(), block.begin(), block.end()); };
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
      staging.clear();
      stretcher->push(std::span<const float>(input).subspan(at, kBlock), append);
      if (master) chain->process(staging);
      produced += staging.size();
    }
    staging.clear();
    stretcher->finish(append);
    if (master) {
      // Order matters: what the stretcher still held has to pass through the chain before the
      // chain gives up its own tail. The tail is appended after process, so it is not mastered
      // twice, and reset comes last, ahead of the next utterance.
      chain->process(staging);
      chain->tail(append);
      chain->reset();
    }
    produced += staging.size();
    benchmark::DoNotOptimize(staging.data());
  }
  // Based on seconds of input, not of stretched output: 20 iterations in one measured second
  // report 200.
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations() * kSeconds),
                                                     benchmark::Counter::kIsRate);
  // Samples per iteration, to be compared with the 240000 that went in.
  state.counters["out_samples"] = static_cast<double>(produced) / static_cast<double>(state.iterations());
}

// Benchmark arguments are integers, so speed is passed in hundredths: 70 means 0.70.
void BM_StretchAndMaster(benchmark::State& state) { run(state, static_cast<float>(state.range(0)) / 100.0F, true); }
void BM_StretchOnly(benchmark::State& state) { run(state, static_cast<float>(state.range(0)) / 100.0F, false); }

void BM_MasterOnly(benchmark::State& state) {
  const std::vector<float> input = speech_like();
  auto chain = MasterChain::create(kRateHz, MasterConfig{true, true, true, 3.0F, true});
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
      // process works in place, so each block is copied from the untouched input; otherwise later
      // passes would master audio already mastered. The copy is part of the measured time.
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), kBlock, block.begin());
      chain->process(block);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations() * kSeconds),
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StretchAndMaster)->Arg(70)->Arg(120)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchOnly)->Arg(70)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::voice_dsp

BENCHMARK_MAIN();
