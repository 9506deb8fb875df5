// tests/runtime/benchmark_run_test.cpp - the benchmark's verdicts, choices, yielding to the reader,
// one run at a time and its saved result.
#include "qv/voice_runtime/runtime/benchmark_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../fakes/runtime_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::voice_runtime {
namespace benchmark_run_test {
namespace {

using voice_core::Code;
using voice_core::DeviceSpec;
using voice_core::Lang;

struct BenchFixture : fakes::RuntimeFixture {
  BenchFixture() {
    fakes::install_spanish_pack(root.path());
    engines->configure = [this](fakes::FakeEngine& engine) {
      if (during_synthesis) engine.before_block = during_synthesis;
    };
  }
  [[nodiscard]] std::filesystem::path saved() const { return root.path() / "cache" / "benchmark.json"; }
  std::function<void(std::size_t)> during_synthesis;
};

TEST(BenchmarkVerdict, TheThresholdsAreBelowHalfAndBelowOne) {
  const std::vector<std::pair<float, Verdict>> cases = {
      {0.0F, Verdict::Fast}, {0.49F, Verdict::Fast}, {0.5F, Verdict::Ok},
      {0.99F, Verdict::Ok},  {1.0F, Verdict::Slow},  {std::nanf(""), Verdict::Slow},
  };
  for (const auto& [rtf, verdict] : cases) EXPECT_EQ(benchmark_verdict(rtf), verdict) << rtf;
}

TEST(BenchmarkDeviceName, TheGpuThatOffersTheDevicesInterfaceElseTheProcessor) {
  voice_core::HardwareInfo hw;
  hw.cpu.brand = "AMD Ryzen 7";
  voice_core::GpuInfo vulkan_only;
  vulkan_only.name = "Radeon";
  vulkan_only.apis = {voice_core::GpuApiVulkan{0}};
  voice_core::GpuInfo nvidia;
  nvidia.name = "RTX 3060";
  nvidia.apis = {voice_core::GpuApiCuda{1, 8, 6}, voice_core::GpuApiVulkan{1}};
  hw.gpus = {vulkan_only, nvidia};
  const std::vector<std::pair<DeviceSpec, std::string>> cases = {
      {DeviceSpec::cuda(1), "RTX 3060"},   {DeviceSpec::cuda(0), "AMD Ryzen 7"}, {DeviceSpec::vulkan(1), "RTX 3060"},
      {DeviceSpec::vulkan(0), "Radeon"},   {DeviceSpec::metal(), "AMD Ryzen 7"}, {DeviceSpec::cpu(), "AMD Ryzen 7"},
      {DeviceSpec::automatic(), "AMD Ryzen 7"},
  };
  for (const auto& [device, name] : cases) EXPECT_EQ(benchmark_device_name(device, hw), name) << to_string(device);
}

TEST(Benchmark, MeasuresTheReadersVoiceAndSavesTheRecord) {
  BenchFixture f;
  auto runtime = f.start();
  EXPECT_EQ(read_last_benchmark(f.saved()).value(), std::nullopt) << "nothing saved yet";
  const Benchmark measured = run_benchmark(*runtime, std::nullopt).value();
  EXPECT_EQ(measured.lang, Lang::Es) << "the reader's language";
  EXPECT_EQ(measured.voice_id, default_voice_for_lang(runtime->catalog().get(), Lang::Es, voice_core::Gender::Female).id);
  EXPECT_EQ(measured.quality, voice_core::Quality::Fast);
  EXPECT_EQ(measured.device, DeviceSpec::cpu());
  EXPECT_FALSE(measured.gpu);
  EXPECT_EQ(measured.phrases, 3U);
  EXPECT_EQ(measured.phrase_audio_ms, 300U);
  EXPECT_EQ(measured.phrase_ms, 5U);
  EXPECT_EQ(measured.first_chunk_ms, 7U);
  EXPECT_FLOAT_EQ(measured.rtf, 15.0F / 900.0F);
  EXPECT_EQ(measured.verdict, Verdict::Fast);
  EXPECT_GT(measured.measured_at_ms, 0);
  EXPECT_EQ(read_last_benchmark(f.saved()).value(), measured);
  EXPECT_FALSE(runtime->benchmark_flags().running.load());

  // The engine is in the pool now: a second run loads nothing.
  const int loads = f.engines->loads.load();
  EXPECT_LE(run_benchmark(*runtime, Lang::Es).value().load_ms, 5U);
  EXPECT_EQ(f.engines->loads.load(), loads);

  std::filesystem::remove(f.saved());
  EXPECT_EQ(read_last_benchmark(f.saved()).value(), std::nullopt);
  std::ofstream(f.saved()) << R"({"lang": "es"})";
  const auto broken = read_last_benchmark(f.saved());
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code(), Code::Io);
  EXPECT_TRUE(broken.error().detail().starts_with(f.saved().string() + ": ")) << broken.error().detail();
}

TEST(Benchmark, APresetOfAnotherLanguageGivesOnlyItsSpeedAndMastering) {
  const std::vector<std::pair<float, float>> speeds = {{2.0F, 1.5F}, {0.5F, 0.7F}, {1.2F, 1.2F}};
  for (const auto& [stored, used] : speeds) {
    BenchFixture f;
    auto runtime = f.start();
    VoicePreset preset = new_preset("English", Lang::En, "builtin:en:jack");
    preset.id = "preset-english-1";
    preset.speed = stored;
    preset.quality = voice_core::Quality::High;
    runtime->make_preset_current(preset);
    const Benchmark measured = run_benchmark(*runtime, Lang::Es).value();
    EXPECT_EQ(measured.speed, used) << stored;
    EXPECT_EQ(measured.quality, voice_core::Quality::Fast) << "the configured quality";
    EXPECT_TRUE(measured.voice_id.starts_with("builtin:es:")) << measured.voice_id;
  }
}

TEST(Benchmark, GivesWayToTheReaderAndToACancel) {
  BenchFixture f;
  auto runtime = f.start();
  runtime->reader_shared()->pending.store(1);
  auto busy = run_benchmark(*runtime, Lang::Es);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().code(), Code::Cancelled);
  runtime->reader_shared()->pending.store(0);

  // Chat reaching the reader during a sentence stops it.
  f.during_synthesis = [&](std::size_t block) {
    if (block == 1) runtime->reader_shared()->pending.store(1);
  };
  auto interrupted = run_benchmark(*runtime, Lang::Es);
  ASSERT_FALSE(interrupted.has_value());
  EXPECT_EQ(interrupted.error().code(), Code::Cancelled);
  runtime->reader_shared()->pending.store(0);
  runtime->engine_pool()->clear();

  f.during_synthesis = [&](std::size_t block) {
    if (block == 1) cancel_benchmark(*runtime);
  };
  auto cancelled = run_benchmark(*runtime, Lang::Es);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().code(), Code::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(f.saved())) << "a cancelled benchmark saves nothing";
  EXPECT_FALSE(runtime->benchmark_flags().running.load());

  // A cancel with nothing running does not reach the next benchmark.
  runtime->engine_pool()->clear();
  f.during_synthesis = nullptr;
  cancel_benchmark(*runtime);
  EXPECT_TRUE(run_benchmark(*runtime, Lang::Es).has_value());
}

TEST(Benchmark, ASecondBenchmarkIsRefusedAndLeavesTheFirstOneRunning) {
  BenchFixture f;
  auto runtime = f.start();
  runtime->benchmark_flags().running.store(true);  // a benchmark is under way
  const auto second = run_benchmark(*runtime, Lang::Es);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code(), Code::InvalidInput);
  EXPECT_EQ(second.error().detail(), "ya hay una medición en curso");
  EXPECT_TRUE(runtime->benchmark_flags().running.load());
}

TEST(Benchmark, AnUnwritableCacheStillAnswersAndLogsTheLoss) {
  log::ScopedCapture logs;
  BenchFixture f;
  auto runtime = f.start();
  std::ofstream(f.root.path() / "cache") << "not a folder";
  EXPECT_TRUE(run_benchmark(*runtime, Lang::Es).has_value());
  EXPECT_EQ(logs.sink().count("voice.runtime.benchmark_unsaved"), 1U);
}

TEST(Benchmark, NoAudioIsASynthesisFailure) {
  BenchFixture f;
  f.engines->configure = [](fakes::FakeEngine& engine) { engine.samples_for = [](std::string_view) { return 0; }; };
  auto runtime = f.start();
  const auto silent = run_benchmark(*runtime, Lang::Es);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().code(), Code::Synthesis);
  EXPECT_EQ(silent.error().detail(), "el medidor no produjo audio");
}

}  // namespace
}  // namespace benchmark_run_test
}  // namespace qv::voice_runtime
