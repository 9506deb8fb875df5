// voice_audio_bench.cpp - the cost of the audio output: one render callback per device buffer,
// decoding plus resampling a 30 s sound file, and the player's CPU while it plays on a null sink.
#include "qv/testing/pulse_daemon.hpp"
#include "qv/testing/wav_file.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "qv/voice_audio/player.hpp"
#include "qv/voice_audio/pulse_host.hpp"
#include "qv/voice_audio/resampler.hpp"
#include "qv/voice_audio/sound_file.hpp"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace qv::voice_audio {
namespace {

std::vector<float> tone(std::uint32_t rate_hz, std::size_t frames) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = 0.5F * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / rate_hz));
  return out;
}

// A 16-bit PCM WAV file in memory.
std::vector<std::byte> wav_bytes(std::uint32_t rate, std::uint16_t channels, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  const auto samples = tone(rate, frames * channels);
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = static_cast<std::int16_t>(samples[i] * 32767.0F);
  return qv::testing::pcm16_wav(rate, channels, pcm);
}

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One render callback of `frames` frames on a stereo device of the given format, with the ring
// always holding audio.
void BM_RenderCallback(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  const auto format = state.range(1) == 0 ? SampleFormat::F32 : SampleFormat::I16;
  FakeHost host;
  FakeHost::Device device;
  device.uid = "bench";
  device.output_format = StreamFormat{48000, 2, format};
  host.devices_list = {device};
  host.default_output = 0;
  auto player = open_output(host, DeviceSelector::default_device(), 0.8F);
  if (!player) {
    state.SkipWithError("open_output failed");
    return;
  }
  const auto second = tone(48000, 48000);
  std::vector<std::byte> buffer(frames * 2 * 4);
  for (auto _ : state) {
    state.PauseTiming();
    if ((*player)->is_idle()) {
      (void)(*player)->write(second, 48000);
      while ((*player)->is_idle()) std::this_thread::yield();
    }
    state.ResumeTiming();
    const auto now = std::chrono::steady_clock::now();
    host.stream()->render_into(buffer.data(), frames * 2, now, now);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_RenderCallback)->Args({128, 0})->Args({512, 0})->Args({512, 1})->Args({2048, 0});

// Decoding a 30 s 44.1 kHz stereo WAV and resampling it to 48 kHz.
void BM_DecodeAndResample30s(benchmark::State& state) {
  const auto bytes = wav_bytes(44100, 2, 29.9);
  const std::atomic<bool> cancel{false};
  std::size_t out_frames = 0;
  for (auto _ : state) {
    auto decoded = decode_sound(bytes, cancel);
    if (!decoded) {
      state.SkipWithError("decode failed");
      return;
    }
    auto resampler = build_resampler(decoded->rate, 48000);
    out_frames = 0;
    const ResampleSink sink = [&](std::span<const float> piece, std::uint64_t) { out_frames += piece.size(); };
    resampler->feed(decoded->samples, 0, sink);
    resampler->flush(0, sink);
    benchmark::DoNotOptimize(out_frames);
  }
  state.counters["out_frames"] = static_cast<double>(out_frames);
  state.counters["realtime_x"] = benchmark::Counter(29.9 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndResample30s)->Unit(benchmark::kMillisecond);

// The agent's CPU (playback thread, render callback and the PulseAudio client thread) while it
// plays 24 kHz speech on a 48 kHz null sink of a private daemon, per second of audio.
void BM_PlayerCpuOnNullSink(benchmark::State& state) {
  if (!qv::testing::PulseDaemon::available()) {
    state.SkipWithError("pulseaudio is not installed");
    return;
  }
  qv::testing::PulseDaemon daemon;
  if (!daemon.ready()) {
    state.SkipWithError("the daemon did not start");
    return;
  }
  auto host = make_pulse_host(daemon.server());
  auto player = open_output(*host, DeviceSelector::default_device(), 1.0F);
  if (!player) {
    state.SkipWithError("open_output failed");
    return;
  }
  const auto speech = tone(24000, 24000 * 2);
  double cpu = 0;
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    (void)(*player)->write(speech, 24000);
    (void)(*player)->flush();
    while (!(*player)->is_idle()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cpu += process_cpu_seconds() - before;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PlayerCpuOnNullSink)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv::voice_audio

BENCHMARK_MAIN();
