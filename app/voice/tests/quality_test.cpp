// tests/quality_test.cpp - the automatic quality step over packs on disk and two machines.
#include "voice/quality.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fakes/runtime_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "qv/voice_runtime/presets.hpp"

namespace qv::app::voice {
namespace quality_test {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// The order follows the numeric values of Quality, because install() uses the enum value as an
// index. Reordering either one would put the wrong pack on disk.
constexpr const char* kQualities[] = {"small", "fast", "high"};

// A catalogue offering es and en at every quality, on the deployment's CDN.
std::string three_quality_catalog() {
  const std::string cdn(voice_core::deployment().cdn_host);
  // The fake runtime catalogue supplies the remaining fields; its languages and models are
  // replaced below.
  json::Value catalog = json::Value::parse(voice_runtime::fakes::runtime_catalog());
  catalog["languages"] = json::Value::array();
  catalog["models"] = json::Value::array();
  // Gives each file its own digest, one hex digit repeated 64 times. Two languages, three
  // qualities and two kinds make 12 files, so the digits run from 0 to b without a repeat.
  int digit = 0;
  for (const char* lang : {"es", "en"}) {
    json::Value language = {{"code", lang}, {"name", lang}, {"enabled", true}, {"packs", json::Value::array()}};
    for (const char* quality : kQualities) {
      // For es and fast the base is "es.fast", and the pack refers to "es.fast.model" and
      // "es.fast.voices". The model entries below build their ids from the same parts, so the
      // references match.
      const std::string base = std::string(lang) + "." + quality;
      language["packs"].push_back({{"quality", quality}, {"model", base + ".model"}, {"voices", base + ".voices"}});
      for (const char* kind : {"model", "voices"}) {
        const std::string file = std::string(lang) + "-" + quality + (std::string(kind) == "model" ? ".gguf" : "-voices.bin");
        // The size of 100 in this entry must agree with the 100 bytes that install() writes for
        // each file.
        catalog["models"].push_back({{"id", base + "." + kind},
                                     {"file", file},
                                     {"url", "https://" + cdn + "/m/" + file},
                                     {"sha256", std::string(64, "0123456789abcdef"[digit++ % 16])},
                                     {"size", 100},
                                     {"license", "apache-2.0"},
                                     {"attribution", "Ejemplo"},
                                     {"kind", std::string(kind) == "model" ? "tts_model" : "tts_voices"},
                                     {"lang", lang}});
      }
    }
    catalog["languages"].push_back(language);
  }
  return json::to_text(catalog);
}

// No GPU is listed, and on this machine the plan goes no higher than fast in the cases below.
voice_core::HardwareInfo cpu_machine() {
  voice_core::HardwareInfo hw;
  hw.cpu.physical_cores = 16;
  hw.cpu.logical_cores = 32;
  hw.ram_total_mb = 32000;
  hw.ram_available_mb = 16000;
  return hw;
}

// Built from cpu_machine(), so a different outcome between the two comes from the GPU alone. With
// it the plan reaches high.
voice_core::HardwareInfo gpu_machine() {
  voice_core::HardwareInfo hw = cpu_machine();
  voice_core::GpuInfo gpu;
  gpu.name = "RTX";
  gpu.vendor = voice_core::GpuVendor::Nvidia;
  gpu.vram_mb = 12000;
  gpu.vram_free_mb = 11000;
  gpu.apis = {voice_core::GpuApiCuda{0, 8, 6}};
  hw.gpus = {gpu};
  return hw;
}

// A test puts packs in the temporary folder, starts the service at a quality and then runs one
// step for a given machine. The step's effects show in its answer, the settings, the number of
// runtime starts, the presets file, the log and the emitted events. Presets must be written before
// start(), as the tests do, so that the runtime finds them.
class QualityTest : public ::testing::Test {
 protected:
  QualityTest() {
    std::filesystem::create_directories(root() / "models");
    // The temporary stream closes at the end of this statement, so the catalogue is complete on
    // disk before the service is built.
    std::ofstream(root() / "catalog.json") << three_quality_catalog();
    VoiceServiceOptions options;
    options.data_dir = root();
    options.listeners = std::make_shared<ActionListeners>();
    options.runtime_starter = [this](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink)
        -> std::expected<RuntimeHandle, voice_core::VoiceError> {
      // Counted before the simulated failure, so a refused start counts too. A start that goes on
      // builds a real runtime over a fake audio host.
      ++starts_;
      if (fail_start_) return std::unexpected(voice_core::VoiceError(voice_core::Code::AudioDevice, "sin salida"));
      voice_runtime::RuntimeServices services;
      services.audio_host = std::make_shared<voice_audio::FakeHost>();
      return voice_runtime::start_runtime(std::move(config), std::move(sink), std::move(services));
    };
    service_ = std::make_shared<VoiceService>(std::move(options));
  }

  std::filesystem::path root() const { return folder_.path() / "voice"; }

  // Puts the pack of (lang, quality) on disk with its stamps.
  void install(const char* lang, Quality quality) {
    const auto catalog = json::Value::parse(three_quality_catalog());
    // For es and Fast the prefix is "es-fast", which selects "es-fast.gguf" and
    // "es-fast-voices.bin". The character after the prefix is checked as well, so a longer quality
    // name could not match by accident.
    const std::string prefix = std::string(lang) + "-" + kQualities[static_cast<int>(quality)];
    for (const auto& model : catalog["models"]) {
      const std::string file = model["file"];
      if (!file.starts_with(prefix + ".") && !file.starts_with(prefix + "-")) continue;
      std::ofstream(root() / "models" / file) << std::string(100, 'x');
      // The stamp holds the catalogue's digest, not one computed from the hundred x bytes. That is
      // enough for the pack to count as ready, so no real model is needed.
      ASSERT_TRUE(voice_engine::write_stamp(root() / "models" / file, model["sha256"].get<std::string>()).has_value());
    }
  }

  void start(Quality quality, bool automatic = true) {
    VoicePrefs prefs = VoicePrefs::defaults();
    prefs.quality = quality;
    prefs.quality_auto = automatic;
    // The same preferences go to the service and to the runtime, so the settings that a test reads
    // back afterwards begin equal to what is running.
    service_->replace_settings(prefs);
    ASSERT_TRUE(service_->install(service_->start(prefs)).has_value());
  }

  std::expected<bool, voice_core::VoiceError> step(const voice_core::HardwareInfo& hw) {
    return quality_auto_step({service_, [hw] { return hw; }, emitter_});
  }

  struct Emitted final : platform::UiEventSink {
    std::vector<std::string> names;
    // Keeps just the event names; the tests do not look at the payload.
    void emit(std::string_view name, const json::Value&) override { names.emplace_back(name); }
  };

  ::qv::testing::TempFolder folder_{"qv-voice-quality-"};
  std::shared_ptr<Emitted> emitter_ = std::make_shared<Emitted>();
  int starts_ = 0;
  bool fail_start_ = false;
  // Declared last and so destroyed first: the starter it holds refers to the fixture's counter and
  // failure flag.
  std::shared_ptr<VoiceService> service_;
};

TEST_F(QualityTest, TheEdgeCasesOfTheStep) {
  struct Case {
    const char* name;
    Quality from;
    bool automatic;
    std::vector<std::pair<const char*, Quality>> packs;
    bool gpu;
    std::optional<Quality> raised_to;
  };
  // A raise needs the target pack for each language that is ready at the current quality. With es
  // at fast and high but en only at fast, going to high would leave en without a voice, so nothing
  // changes. With en only at high, en is not ready at fast and has nothing to lose. With no packs,
  // small goes straight to high.
  const std::vector<Case> cases = {
      {"automatic off", Quality::Fast, false, {{"es", Quality::Fast}, {"es", Quality::High}}, true, std::nullopt},
      {"already high", Quality::High, true, {{"es", Quality::High}}, true, std::nullopt},
      {"cpu plan stays at fast", Quality::Fast, true, {{"es", Quality::Fast}, {"es", Quality::High}}, false, std::nullopt},
      {"cpu plan raises small to fast", Quality::Small, true, {{"es", Quality::Small}, {"es", Quality::Fast}}, false,
       Quality::Fast},
      {"gpu plan raises to high", Quality::Fast, true, {{"es", Quality::Fast}, {"es", Quality::High}}, true, Quality::High},
      {"a ready language without the target pack blocks", Quality::Fast, true,
       {{"es", Quality::Fast}, {"es", Quality::High}, {"en", Quality::Fast}}, true, std::nullopt},
      {"a language missing at the current quality does not block", Quality::Fast, true,
       {{"es", Quality::Fast}, {"es", Quality::High}, {"en", Quality::High}}, true, Quality::High},
      {"no ready language goes straight to the plan", Quality::Small, true, {}, true, Quality::High},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so packs from the previous case must go or they would change
    // which languages are ready.
    std::filesystem::remove_all(root() / "models");
    std::filesystem::create_directories(root() / "models");
    for (const auto& [lang, quality] : c.packs) install(lang, quality);
    start(c.from, c.automatic);
    // start() has already used the starter once. Counting from here leaves just the restart made
    // by the step, one for a raise and none otherwise.
    const int before = starts_;
    auto changed = step(c.gpu ? gpu_machine() : cpu_machine());
    ASSERT_TRUE(changed.has_value()) << c.name;
    EXPECT_EQ(*changed, c.raised_to.has_value()) << c.name;
    EXPECT_EQ(service_->settings().quality, c.raised_to.value_or(c.from)) << c.name;
    EXPECT_EQ(starts_ - before, c.raised_to ? 1 : 0) << c.name;
  }
}

TEST_F(QualityTest, ARaiseCarriesThePresetsAlongAndEmitsThem) {
  log::ScopedCapture logs;
  install("es", Quality::Fast);
  install("es", Quality::High);
  // The presets differ in one respect each: "a" is Spanish at fast, "b" is Spanish at small, "c"
  // is English at fast. Only "a" has both the quality being left and a language with the high
  // pack, so it alone moves.
  voice_runtime::PresetList list;
  list.schema = 1;
  auto fast_es = voice_runtime::new_preset("Rápida", Lang::Es, "builtin:es:ana");
  fast_es.id = "a";
  auto small_es = fast_es;
  small_es.id = "b";
  small_es.quality = Quality::Small;
  auto fast_en = voice_runtime::new_preset("Inglés", Lang::En, "builtin:en:amy");
  fast_en.id = "c";
  list.presets = {fast_es, small_es, fast_en};
  ASSERT_TRUE(voice_runtime::write_presets_file(root() / "presets.json", list).has_value());
  start(Quality::Fast);
  ASSERT_EQ(step(gpu_machine()).value(), true);
  // Read back from disk, which shows that the raise was stored and not just applied in memory.
  const auto stored = voice_runtime::read_presets_file(root() / "presets.json").value();
  EXPECT_EQ(stored.presets[0].quality, Quality::High);
  EXPECT_EQ(stored.presets[1].quality, Quality::Small) << "another quality keeps its own";
  EXPECT_EQ(stored.presets[2].quality, Quality::Fast) << "a language without the target pack keeps its own";
  EXPECT_EQ(service_->settings().quality_auto, true);
  const auto raised = logs.sink().events_with_key("voice.quality_auto");
  ASSERT_EQ(raised.size(), 1U);
  EXPECT_EQ(raised[0].text("from"), "fast");
  EXPECT_EQ(raised[0].text("to"), "high");
  // One snapshot is emitted for the raise, however many presets it changed.
  EXPECT_EQ(emitter_->names, std::vector<std::string>{"voice://presets"});
}

TEST_F(QualityTest, AFailedRestartRaisesNothingAndABusyVoiceDefers) {
  log::ScopedCapture logs;
  install("es", Quality::Fast);
  install("es", Quality::High);
  voice_runtime::PresetList list;
  list.schema = 1;
  auto preset = voice_runtime::new_preset("Rápida", Lang::Es, "builtin:es:ana");
  preset.id = "a";
  list.presets = {preset};
  ASSERT_TRUE(voice_runtime::write_presets_file(root() / "presets.json", list).has_value());
  start(Quality::Fast);

  // The packs and the machine allow a raise, so the restart is the one thing that can fail.
  // Settings, presets, log and events must then all look as before, which means that nothing may
  // be stored until the new runtime has started.
  fail_start_ = true;
  auto failed = step(gpu_machine());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(service_->settings().quality, Quality::Fast);
  EXPECT_EQ(voice_runtime::read_presets_file(root() / "presets.json").value().presets[0].quality, Quality::Fast);
  EXPECT_EQ(logs.count("voice.quality_auto"), 0U);
  EXPECT_TRUE(emitter_->names.empty());

  fail_start_ = false;
  // A live voice puts the step off: the answer is false, not an error, and a deferral is logged.
  // Once the voice is free, the same step succeeds, so neither the failure nor the deferral blocks
  // a later try.
  service_->set_live(true);
  EXPECT_EQ(step(gpu_machine()).value(), false);
  EXPECT_EQ(logs.count("voice.quality_auto_deferred"), 1U);
  service_->set_live(false);
  EXPECT_EQ(step(gpu_machine()).value(), true);
}

}  // namespace
}  // namespace quality_test
}  // namespace qv::app::voice
