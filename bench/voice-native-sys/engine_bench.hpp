// engine_bench.hpp - what the speech engine's benchmarks share: the real-size synthetic model
// file and its voices file, a context on the model, and the run of the registered cases.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/testing/speech_model.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"
#include "qv/voice_native_sys/qvtts.hpp"

namespace qv::voice_native_sys::bench {

// A context on `model` with `threads` engine threads; ends the process when it cannot be made.
inline QvtContextPtr open_context(const std::string& model, int threads) {
  qvt_init_params p;
  qvt_init_default_params(&p);
  p.model_path = model.c_str();
  p.n_threads = threads;
  auto ctx = qvt_open(p);
  if (!ctx) {
    std::fprintf(stderr, "qvt_init failed: %s\n", ctx.error().detail.c_str());
    std::exit(1);
  }
  return std::move(*ctx);
}

// The parameters of a bench synthesis: `text` with `voice`, greedy with a fixed seed, so every run
// makes the same audio, handed to `on_audio` with `user`. `text` must outlive the synthesis.
inline qvt_tts_params greedy_params(const std::string& text, qvt_voice* voice, qvt_audio_callback on_audio,
                                    void* user) {
  qvt_tts_params p;
  qvt_tts_default_params(&p);
  p.text = text.c_str();
  p.voice = voice;
  p.temperature = 0.0f;
  p.seed = 1;
  p.on_audio = on_audio;
  p.user_data = user;
  return p;
}

// Writes the "bench" model to `path` and reads its pages once, so that contexts open without
// waiting for the disk. False after printing why not.
inline bool write_bench_model(const std::string& path) {
  const auto written = qv::testing::write_model(path, qv::testing::bench_model());
  if (!written) {
    std::fprintf(stderr, "cannot write the bench model: %s\n", written.error().c_str());
    return false;
  }
  auto file = GgufFile::open(path);
  if (!file) return false;
  file->prefault();
  return true;
}

// Writes a voices file to `path` holding the voice "bench", sized for the "bench" model. False
// after printing why not.
inline bool write_bench_voices(const std::string& path) {
  const qv::testing::ModelOptions model = qv::testing::bench_model();
  qv::testing::VoicesOptions voices;
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"bench", 100, DType::F32}};
  if (const auto written = qv::testing::write_voices(path, voices); !written) {
    std::fprintf(stderr, "cannot write the bench voices: %s\n", written.error().c_str());
    return false;
  }
  return true;
}

inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qv::voice_native_sys::bench
