// preset_gain_bench.cpp - one loudness measurement of a reader preset on the synthetic "bench"
// model (real widths, CPU, one engine thread): three test sentences rendered, mastered and
// metered. The cold run (engine load included) and warm runs (the engine in the pool) are printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "fakes/runtime_fixture.hpp"
#include "qv/testing/speech_model.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_runtime/preset_ops.hpp"

using namespace std::chrono;
using namespace qv::voice_runtime;
namespace fakes = qv::voice_runtime::fakes;
namespace voice_core = qv::voice_core;

namespace {

// Both entry points open the same two files, so the quality a caller asks for has no effect here;
// only the language is passed on.
class BenchEngines final : public EngineFactory {
 public:
  explicit BenchEngines(std::filesystem::path models) : models_(std::move(models)) {}
  std::expected<EngineHandle, voice_core::VoiceError> load(voice_core::Lang lang) override {
    return load_with(lang, voice_core::Quality::Fast);
  }
  std::expected<EngineHandle, voice_core::VoiceError> load_with(voice_core::Lang lang, voice_core::Quality) override {
    auto engine = qv::voice_engine::QvttsEngine::load({.model_path = models_ / "es-fast.gguf",
                                                       .voices_path = models_ / "es-fast-voices.bin",
                                                       .device = voice_core::DeviceSpec::cpu(),
                                                       .flash_attn = true,
                                                       .lang = lang,
                                                       .n_threads = 1});
    // A failed load goes back to the caller as the engine's own error; on success the engine is
    // moved into the handle, which then owns it.
    if (!engine) return std::unexpected(engine.error());
    return EngineHandle(std::move(*engine));
  }

 private:
  std::filesystem::path models_;
};

// Swaps the first `"size": from,` in the text for the new number. The comma is part of the key, so
// 1000 cannot match the start of 10000. The key must be present with exactly this spacing:
// otherwise find gives npos and replace throws std::out_of_range.
std::string with_size(std::string text, std::uint64_t from, std::uint64_t to) {
  const std::string key = fmt::format("\"size\": {},", from);
  const auto at = text.find(key);
  return text.replace(at, key.size(), fmt::format("\"size\": {},", to));
}

}  // namespace

// Usage: voice_runtime_preset_gain_bench [warm runs, default 3]
int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so "abc" and "0" both end as 1 warm run.
  const int warm_runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Declared before the runtime, so it is destroyed after it and outlives everything that works
  // under this root.
  qv::testing::TempFolder root("qv-preset-gain-");
  const auto models = root / "models";
  std::filesystem::create_directories(models);
  const qv::testing::ModelOptions model = qv::testing::bench_model();
  qv::testing::VoicesOptions voices;
  // Width and layer count are taken from the model options so that the voices file agrees with the
  // model file.
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"ana", 100, qv::voice_native_sys::DType::F32}};
  if (!qv::testing::write_model(models / "es-fast.gguf", model) || !qv::testing::write_voices(models / "es-fast-voices.bin", voices)) {
    std::fprintf(stderr, "cannot write the bench model\n");
    return 1;
  }
  std::string catalog = fakes::runtime_catalog();
  // The catalog text carries 1000 and 2000 as sizes; the real ones are known only now, so both
  // files must be written before this step.
  catalog = with_size(catalog, 1000, std::filesystem::file_size(models / "es-fast.gguf"));
  catalog = with_size(catalog, 2000, std::filesystem::file_size(models / "es-fast-voices.bin"));
  qv::voice_runtime::test::put_file(root / "catalog.json", catalog);
  (void)qv::voice_engine::write_stamp(models / "es-fast.gguf", std::string(64, 'a'));
  (void)qv::voice_engine::write_stamp(models / "es-fast-voices.bin", std::string(64, 'b'));

  auto log = std::make_shared<fakes::OutputLog>();
  RuntimeServices services;
  services.reader_output = fakes::fake_output_factory(log);
  services.actions_output = fakes::fake_output_factory(log);
  services.engine_factory = std::make_shared<BenchEngines>(models);
  RuntimeConfig config;
  config.root = root.path();
  auto runtime = start_runtime(config, std::make_shared<fakes::RecordingSink>(), services);
  if (!runtime) {
    std::fprintf(stderr, "start failed: %s\n", runtime.error().display().c_str());
    return 1;
  }
  // The last part of the voice id, "ana", is the voice written to the voices file above.
  auto preset = save_preset((*runtime)->presets(), new_preset("Banco", voice_core::Lang::Es, "builtin:es:ana"));
  if (!preset) {
    std::fprintf(stderr, "save failed: %s\n", preset.error().display().c_str());
    return 1;
  }
  // The bound is inclusive because run 0 is the cold one: the default of 3 gives four
  // measurements.
  for (int run = 0; run <= warm_runs; ++run) {
    VoicePreset unmeasured = *preset;
    // Clearing this on a copy makes each pass start without a recorded measurement, while the
    // preset itself stays as it was read.
    unmeasured.gain_for.reset();
    const auto started = steady_clock::now();
    const auto measured = measure_preset_gain(**runtime, unmeasured);
    // Taken before the result is checked or printed, so the figure covers the measuring call
    // alone.
    const double ms = duration<double, std::milli>(steady_clock::now() - started).count();
    if (!measured) {
      std::fprintf(stderr, "measurement failed: %s\n", measured.error().display().c_str());
      return 1;
    }
    std::printf("%s measurement: %.0f ms, gain %.2f dB (%s)\n", run == 0 ? "cold" : "warm", ms,
                measured->master.gain_db, measured->gain_for.value_or("not measured").c_str());
    // Looks the preset up again by id, so the next pass copies what the store holds by then.
    preset = find_preset((*runtime)->presets(), preset->id);
  }
  return 0;
}
