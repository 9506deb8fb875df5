// reader_first_audio_bench.cpp - from a chat comment's arrival to its first audio: the real
// engine on the synthetic "bench" model (real widths), with one and with two engine threads.
// Each comment is pushed alone after a warm-up; the time from push_reader_event to the first
// sample written to the output is measured, then the utterance is cleared, and the next comment
// is pushed once the cleared utterance's synthesis has ended (the engine stops at its next audio
// block, so without the wait a comment would also time the end of the one before). p50 and p99
// are printed, and the goals with one thread (p50 under 300 ms, p99 under 600 ms) as lines of
// scripts/bench's goal table; the cold first utterance (engine load included) is reported apart.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <fmt/format.h>

#include "qv/bench/agent_log.hpp"
#include "qv/bench/figures.hpp"
#include "fakes/runtime_fixture.hpp"
#include "qv/testing/speech_model.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/bench/percentile.hpp"

using namespace std::chrono;
using namespace qv::voice_runtime;
namespace fakes = qv::voice_runtime::fakes;
namespace voice_chat = qv::voice_chat;
namespace voice_core = qv::voice_core;

namespace {

constexpr int kDefaultComments = 200;

// Notes when the first samples of each utterance are written; idle as soon as it is flushed.
struct FirstWrite {
  std::mutex mutex;
  std::condition_variable written;
  std::optional<steady_clock::time_point> at;
};

class StampingOutput final : public qv::voice_audio::AudioOutput {
 public:
  explicit StampingOutput(std::shared_ptr<FirstWrite> first) : first_(std::move(first)) {}
  std::expected<void, voice_core::VoiceError> write(std::span<const float> samples, std::uint32_t) override {
    if (!samples.empty()) {
      std::lock_guard lock(first_->mutex);
      if (!first_->at) {
        first_->at = steady_clock::now();
        first_->written.notify_all();
      }
    }
    return {};
  }
  std::expected<void, voice_core::VoiceError> flush() override { return {}; }
  void stop() override {}
  [[nodiscard]] bool is_idle() const override { return true; }
  void set_volume(float) override {}
  [[nodiscard]] std::optional<voice_core::VoiceError> stream_error() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::uint64_t> played_frames() const override { return std::nullopt; }
  [[nodiscard]] std::optional<steady_clock::time_point> playing_since() const override { return std::nullopt; }
  [[nodiscard]] std::optional<steady_clock::time_point> ends_at() const override { return std::nullopt; }
  [[nodiscard]] std::optional<duration<double>> latency() const override { return std::nullopt; }
  [[nodiscard]] std::optional<std::uint32_t> sample_rate() const override { return 48000; }

 private:
  std::shared_ptr<FirstWrite> first_;
};

// The engine, with a count of the synthesis calls running, so that a push can wait until none is.
class WatchedEngine final : public qv::voice_engine::TtsEngine {
 public:
  explicit WatchedEngine(std::shared_ptr<qv::voice_engine::TtsEngine> engine) : engine_(std::move(engine)) {}
  [[nodiscard]] qv::voice_engine::EngineInfo info() const override { return engine_->info(); }
  std::expected<qv::voice_engine::SynthStats, voice_core::VoiceError> synthesize(
      std::string_view text, const qv::voice_engine::VoiceRef& voice, const voice_core::SynthOptions& options,
      const qv::voice_engine::ChunkSink& sink) override {
    {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    auto done = engine_->synthesize(text, voice, options, sink);
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
    return done;
  }
  std::expected<qv::voice_engine::VoiceHandle, voice_core::VoiceError> voice_named(std::string_view name) override {
    return engine_->voice_named(name);
  }
  std::expected<qv::voice_engine::VoiceHandle, voice_core::VoiceError> voice_from_audio(std::span<const float> samples,
                                                                                        std::uint32_t rate) override {
    return engine_->voice_from_audio(samples, rate);
  }
  std::expected<qv::voice_engine::VoiceHandle, voice_core::VoiceError> voice_from_state(
      const std::filesystem::path& path) override {
    return engine_->voice_from_state(path);
  }
  std::expected<void, voice_core::VoiceError> save_voice_state(const qv::voice_engine::VoiceRef& voice,
                                                              const std::filesystem::path& target) override {
    return engine_->save_voice_state(voice, target);
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::shared_ptr<qv::voice_engine::TtsEngine> engine_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

// Loads the bench pack on the CPU with a fixed number of engine threads.
class BenchEngines final : public EngineFactory {
 public:
  BenchEngines(std::filesystem::path models, std::int32_t threads) : models_(std::move(models)), threads_(threads) {}
  std::expected<EngineHandle, voice_core::VoiceError> load(voice_core::Lang lang) override {
    return load_with(lang, voice_core::Quality::Fast);
  }
  std::expected<EngineHandle, voice_core::VoiceError> load_with(voice_core::Lang lang, voice_core::Quality) override {
    auto engine = qv::voice_engine::QvttsEngine::load({.model_path = models_ / "es-fast.gguf",
                                                       .voices_path = models_ / "es-fast-voices.bin",
                                                       .device = voice_core::DeviceSpec::cpu(),
                                                       .flash_attn = true,
                                                       .lang = lang,
                                                       .n_threads = threads_});
    if (!engine) return std::unexpected(engine.error());
    auto watched = std::make_shared<WatchedEngine>(std::move(*engine));
    std::lock_guard lock(mutex_);
    engines_.push_back(watched);
    return EngineHandle(std::move(watched));
  }
  // Until no engine loaded so far is synthesizing.
  void wait_idle() {
    std::vector<std::shared_ptr<WatchedEngine>> engines;
    {
      std::lock_guard lock(mutex_);
      engines = engines_;
    }
    for (const auto& engine : engines) engine->wait_idle();
  }

 private:
  std::filesystem::path models_;
  std::int32_t threads_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WatchedEngine>> engines_;
};

// Waits for an utterance's last "speaking" event (end, skipped or failed).
class EndSink final : public EventSink {
 public:
  void emit(const RuntimeEvent& event) override {
    if (const auto* speaking = std::get_if<SpeakingEvent>(&event.payload)) {
      if (speaking->phase != SpeakingPhase::Start) {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
      }
    }
  }
  void wait_ended(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
};

using qv::bench::percentile;

std::string with_size(std::string text, std::uint64_t from, std::uint64_t to) {
  const std::string key = fmt::format("\"size\": {},", from);
  const auto at = text.find(key);
  return text.replace(at, key.size(), fmt::format("\"size\": {},", to));
}

struct FirstAudio {
  double p50_ms = 0;
  double p99_ms = 0;
};

// None after printing why the run could not be made.
std::optional<FirstAudio> run(std::int32_t threads, int comments) {
  qv::testing::TempFolder root("qv-first-audio-");
  const auto models = root / "models";
  std::filesystem::create_directories(models);
  const qv::testing::ModelOptions model = qv::testing::bench_model();
  qv::testing::VoicesOptions voices;
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"ana", 100, qv::voice_native_sys::DType::F32}};
  if (!qv::testing::write_model(models / "es-fast.gguf", model) || !qv::testing::write_voices(models / "es-fast-voices.bin", voices)) {
    std::fprintf(stderr, "cannot write the bench model\n");
    return std::nullopt;
  }
  std::string catalog = fakes::runtime_catalog();
  catalog = with_size(catalog, 1000, std::filesystem::file_size(models / "es-fast.gguf"));
  catalog = with_size(catalog, 2000, std::filesystem::file_size(models / "es-fast-voices.bin"));
  qv::voice_runtime::test::put_file(root / "catalog.json", catalog);
  (void)qv::voice_engine::write_stamp(models / "es-fast.gguf", std::string(64, 'a'));
  (void)qv::voice_engine::write_stamp(models / "es-fast-voices.bin", std::string(64, 'b'));

  auto first = std::make_shared<FirstWrite>();
  auto sink = std::make_shared<EndSink>();
  RuntimeServices services;
  services.reader_output = [first]() -> std::expected<OutputHandle, voice_core::VoiceError> {
    return std::make_unique<StampingOutput>(first);
  };
  services.actions_output = services.reader_output;
  auto engines = std::make_shared<BenchEngines>(models, threads);
  services.engine_factory = engines;
  RuntimeConfig config;
  config.root = root.path();
  auto runtime = start_runtime(config, sink, services);
  if (!runtime) {
    std::fprintf(stderr, "start failed: %s\n", runtime.error().display().c_str());
    return std::nullopt;
  }
  voice_chat::Wire settings;
  settings.enabled = true;
  settings.detect_lang = false;
  settings.user_cooldown_ms = 0;
  settings.dedup_window_ms = 0;
  settings.spam.enabled = false;  // the comments are alike on purpose
  (*runtime)->apply_reader_settings(settings);

  std::vector<double> latencies;
  double cold_ms = 0.0;
  for (int i = 0; i <= comments; ++i) {
    {
      std::lock_guard lock(first->mutex);
      first->at.reset();
    }
    const auto pushed = steady_clock::now();
    (void)(*runtime)->push_reader_event(voice_chat::ChatItem::build(
        fmt::format("c{}", i), fmt::format("usuario{}", i), fmt::format("hola, este es el comentario {}", i), 0));
    steady_clock::time_point heard;
    {
      std::unique_lock lock(first->mutex);
      first->written.wait(lock, [&] { return first->at.has_value(); });
      heard = *first->at;
    }
    const double ms = duration<double, std::milli>(heard - pushed).count();
    if (i == 0) {
      cold_ms = ms;
    } else {
      latencies.push_back(ms);
    }
    (*runtime)->clear_reader_queue();
    sink->wait_ended(i + 1);
    engines->wait_idle();
  }
  std::printf("engine threads %d: cold first utterance %.0f ms; then %d comments, each pushed once the one before "
              "has stopped synthesizing: p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
              threads, cold_ms, comments, percentile(latencies, 0.5), percentile(latencies, 0.99),
              percentile(latencies, 1.0));
  return FirstAudio{percentile(latencies, 0.5), percentile(latencies, 0.99)};
}

}  // namespace

// Usage: voice_runtime_first_audio_bench [comments per thread setting, default 200]
int main(int argc, char** argv) {
  qv::bench::log_as_agent();
  const int comments = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultComments;
  const std::optional<FirstAudio> one_thread = run(1, comments);
  if (!one_thread || !run(2, comments)) return 1;
  qv::bench::print_at_most("first audio of a comment, 1 engine thread, p50", one_thread->p50_ms, "ms", 0, 300);
  qv::bench::print_at_most("first audio of a comment, 1 engine thread, p99", one_thread->p99_ms, "ms", 0, 600);
  return 0;
}
