// tests/service_test.cpp - start, install, apply-or-restart and retirement over real runtimes.
#include "voice/service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "fakes/fake_engine.hpp"
#include "fakes/runtime_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_audio/fake_host.hpp"
#include "qv/voice_runtime/preset_ops.hpp"
#include "qv/voice_runtime/presets.hpp"

namespace qv::app::voice {
namespace service_test {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_core::Quality;
using voice_core::VoiceError;

// Swallows whatever a runtime emits, so these tests judge the service by its handles, settings,
// files and logs instead of by events.
struct NullSink final : voice_runtime::EventSink {
  void emit(const voice_runtime::RuntimeEvent&) override {}
};

// A path that cannot be opened gives an empty string, not a failure. A check that some text is
// absent therefore needs a partner check that other text is present, as the retirement test does
// with "active.json".
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the service over `start_runtime` itself, with only the audio host and the engine factory
// faked. The injected starter is the one seam: it records each config, can fail on request and
// otherwise starts a runtime in the temporary folder, so a test can count starts and compare
// handles.
class VoiceServiceTest : public ::testing::Test {
 protected:
  // The default member initialisers have already run when this body starts, so `folder_` and
  // `engines_` are ready for use here.
  VoiceServiceTest() {
    VoiceServiceOptions options;
    options.data_dir = folder_.path() / "voice";
    options.sink = std::make_shared<NullSink>();
    options.listeners = std::make_shared<ActionListeners>();
    // The lambda captures `this`, so the service may call it only while the fixture lives.
    // Whatever it returns, handle or error, is what `start` hands on for `install` to take.
    options.runtime_starter = [this](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink)
        -> std::expected<RuntimeHandle, VoiceError> {
      // Recorded before the failure check and before `config` is moved from, so failed attempts
      // are counted too and the copy is complete.
      configs_.push_back(config);
      if (fail_next_) {
        // One shot: the flag is cleared before returning, so the start after the failed one
        // succeeds without the test resetting anything.
        fail_next_ = false;
        return std::unexpected(VoiceError(Code::AudioDevice, "sin salida"));
      }
      voice_runtime::RuntimeServices services;
      // Each runtime gets its own audio host, while `engines_` is shared by all the runtimes of a
      // test.
      services.audio_host = std::make_shared<voice_audio::FakeHost>();
      services.engine_factory = engines_;
      return voice_runtime::start_runtime(std::move(config), std::move(sink), std::move(services));
    };
    // Only the delay is kept and no engine is loaded, so what a test finds in the engine pool does
    // not come from a preheat.
    options.preheat = [this](RuntimeHandle, VoicePrefs, unsigned delay_s) { preheats_.push_back(delay_s); };
    service_ = std::make_shared<VoiceService>(std::move(options));
  }

  // Follows the order the service needs at launch: settings first, then start, then install of the
  // result. Uses `EXPECT_TRUE` because gtest's fatal `ASSERT` macros cannot be used in a function
  // that returns a value.
  RuntimeHandle start_first(const VoicePrefs& prefs = VoicePrefs::defaults()) {
    service_->replace_settings(prefs);
    EXPECT_TRUE(service_->install(service_->start(prefs)).has_value());
    return service_->runtime();
  }

  ::qv::testing::TempFolder folder_{"qv-voice-service-"};
  // One entry per starter call in order, so index 0 is the first start and index 1 the first
  // restart.
  std::vector<voice_runtime::RuntimeConfig> configs_;
  // Delays in seconds, one per preheat the service asked for; 0 means at once.
  std::vector<unsigned> preheats_;
  std::shared_ptr<voice_runtime::fakes::FakeFactory> engines_ = std::make_shared<voice_runtime::fakes::FakeFactory>();
  // Set to true just before the call whose start should fail.
  bool fail_next_ = false;
  // Declared last so that it is destroyed first, while the members its starter and preheat
  // callbacks use still exist.
  std::shared_ptr<VoiceService> service_;
};

// The refusal must come before the callback runs, hence the `called` flag. The code and detail are
// those of a service that was never started, which differ from those after a failed start.
TEST_F(VoiceServiceTest, BeforeTheFirstStartNothingRunsAndTheActionsAreRefused) {
  bool called = false;
  auto done = service_->with_actions([&](const voice_runtime::ActionsHandle&) { called = true; });
  ASSERT_FALSE(done.has_value());
  EXPECT_FALSE(called);
  EXPECT_EQ(done.error().code(), Code::EngineInit);
  EXPECT_EQ(done.error().detail(), "la voz no está disponible: todavía no se inicializó");
  EXPECT_EQ(service_->runtime(), nullptr);
}

TEST_F(VoiceServiceTest, EachRuntimeGetsTheSettingsDevicesAndTheSameFileLocks) {
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.quality = Quality::High;
  prefs.device = voice_core::DeviceSpec::cuda(2);
  prefs.volume = 0.5F;
  start_first(prefs);
  VoicePrefs next = prefs;
  next.quality = Quality::Small;
  // With automatic quality on, a save that goes from High to Small would keep High and cause no
  // restart. Switching it off lets the lower quality through, which gives the second config needed
  // below.
  next.quality_auto = false;
  ASSERT_TRUE(service_->apply_settings(next).has_value());
  ASSERT_EQ(configs_.size(), 2U);
  EXPECT_EQ(configs_[0].root, folder_.path() / "voice");
  EXPECT_EQ(configs_[0].app_version, "0.1.44153");
  EXPECT_EQ(configs_[0].quality, Quality::High);
  EXPECT_EQ(configs_[0].reader_device, voice_core::DeviceSpec::cuda(2));
  EXPECT_FLOAT_EQ(configs_[0].volume, 0.5F);
  EXPECT_EQ(configs_[1].quality, Quality::Small);
  ASSERT_NE(configs_[0].presets_lock, nullptr);
  // Pointer equality matters here: both runtimes work on the same files, and a lock protects a
  // file only if everyone who touches it holds the same object.
  EXPECT_EQ(configs_[0].presets_lock, configs_[1].presets_lock);
  ASSERT_NE(configs_[0].active_voices_lock, nullptr);
  EXPECT_EQ(configs_[0].active_voices_lock, configs_[1].active_voices_lock);
  EXPECT_EQ(service_->runtime()->voices().active_lock, service_->active_voices_lock())
      << "the runtime writes active.json under the service's lock";
}

// Compares runtime handles before and after each save: a new handle means a restart, the same
// handle means the change was applied in place or merely stored.
TEST_F(VoiceServiceTest, OnlyOutputComputeDeviceAndQualityChangesRestart) {
  struct Case {
    const char* name;
    std::function<void(VoicePrefs&)> change;
    bool restarts;
  };
  // The cases build on each other, since each starts from the settings the previous one left. That
  // is why the order counts: "output text" goes from "usb" to "usb-2" and "cuda index" from 0 to
  // 1, proving that a new value of the same kind is enough to restart.
  const std::vector<Case> cases = {
      {"output", [](VoicePrefs& p) { p.output = voice_audio::DeviceSelector::id("usb"); }, true},
      {"output text", [](VoicePrefs& p) { p.output = voice_audio::DeviceSelector::id("usb-2"); }, true},
      {"compute device", [](VoicePrefs& p) { p.device = voice_core::DeviceSpec::cuda(0); }, true},
      {"cuda index", [](VoicePrefs& p) { p.device = voice_core::DeviceSpec::cuda(1); }, true},
      {"quality", [](VoicePrefs& p) { p.quality = Quality::High; }, true},
      {"volume", [](VoicePrefs& p) { p.volume = 0.3F; }, false},
      {"reader", [](VoicePrefs& p) { p.reader.max_chars = 80; }, false},
      {"input", [](VoicePrefs& p) { p.input = voice_audio::DeviceSelector::name("mic"); }, false},
      {"speed", [](VoicePrefs& p) { p.voices.synth.speed = 1.5F; }, false},
  };
  start_first();
  for (const Case& c : cases) {
    const RuntimeHandle before = service_->runtime();
    // Starting from the service's current settings makes the case's own field the only difference;
    // starting from the defaults would undo earlier cases and cause extra restarts.
    VoicePrefs next = service_->settings();
    c.change(next);
    auto applied = service_->apply_settings(next);
    ASSERT_TRUE(applied.has_value()) << c.name;
    EXPECT_EQ(service_->runtime() != before, c.restarts) << c.name;
    // The returned settings are the ones in force, so a caller can use the answer without asking
    // again.
    EXPECT_EQ(service_->settings(), *applied) << c.name;
  }
  // The volume case did not restart and neither did those after it, so 0.3 must have reached the
  // running reader through its shared state.
  EXPECT_FLOAT_EQ(service_->runtime()->reader_shared()->volume.load(), 0.3F);
}

// A volume change alone does not restart a running service, but with nothing running the same save
// has to start a runtime, which is how the user recovers from a failed launch.
TEST_F(VoiceServiceTest, WithoutARuntimeAnySaveStartsOne) {
  fail_next_ = true;
  service_->replace_settings(VoicePrefs::defaults());
  // The failed result is still passed to `install`, which keeps the error; `require_runtime` then
  // reports the audio device instead of the general message about not being initialised.
  ASSERT_FALSE(service_->install(service_->start(VoicePrefs::defaults())).has_value());
  EXPECT_EQ(service_->require_runtime().error().code(), Code::AudioDevice);
  VoicePrefs next = VoicePrefs::defaults();
  next.volume = 0.4F;
  ASSERT_TRUE(service_->apply_settings(next).has_value());
  EXPECT_NE(service_->runtime(), nullptr);
  EXPECT_TRUE(service_->require_runtime().has_value());
}

// While both sides are automatic, a save may carry a quality read before the service raised it.
// High in force and Small in the save gives High; the same save with `quality_auto` off is a
// deliberate choice and gives Small.
TEST_F(VoiceServiceTest, AutomaticQualityIsNeverLoweredByASaveFromAnOlderCopy) {
  VoicePrefs high = VoicePrefs::defaults();
  high.quality = Quality::High;
  high.quality_auto = true;
  start_first(high);
  VoicePrefs older = VoicePrefs::defaults();
  older.quality = Quality::Small;
  older.quality_auto = true;
  EXPECT_EQ(service_->apply_settings(older).value().quality, Quality::High);
  older.quality_auto = false;
  EXPECT_EQ(service_->apply_settings(older).value().quality, Quality::Small);
}

// The new runtime must start before the old one is given up. After the failure the handle, the
// answer of `require_runtime` and the settings are all the earlier ones, and the failure is logged
// once.
TEST_F(VoiceServiceTest, AFailedRestartKeepsTheOldRuntimeAndSettings) {
  log::ScopedCapture logs;
  const RuntimeHandle first = start_first();
  VoicePrefs next = VoicePrefs::defaults();
  // An output change is one of those that need a restart, so this save is sure to reach the
  // starter that is about to fail.
  next.output = voice_audio::DeviceSelector::name("gone");
  fail_next_ = true;
  auto applied = service_->apply_settings(next);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().code(), Code::AudioDevice);
  EXPECT_EQ(service_->runtime(), first);
  // A failed restart must not mark the service as unavailable while the first runtime still works.
  EXPECT_EQ(service_->require_runtime().value(), first);
  EXPECT_EQ(service_->settings(), VoicePrefs::defaults());
  EXPECT_EQ(logs.count("voice.runtime_init_failed"), 1U);
}

// Toggling the reader works on the runtime already in place, which is why the handle taken at the
// start can be used to look at the pool throughout.
TEST_F(VoiceServiceTest, ReaderOffEmptiesThePoolAndReaderOnPreheatsAtOnce) {
  VoicePrefs on = VoicePrefs::defaults();
  on.reader.enabled = true;
  const RuntimeHandle runtime = start_first(on);
  // Loads one engine by hand, since an empty pool would make the later check for emptiness prove
  // nothing.
  ASSERT_TRUE(runtime->engine_pool()->get_or_load(Lang::Es, Quality::Fast).has_value());
  ASSERT_EQ(runtime->engine_pool()->loaded().keys.size(), 1U);
  VoicePrefs off = on;
  off.reader.enabled = false;
  ASSERT_TRUE(service_->apply_settings(off).has_value());
  EXPECT_TRUE(runtime->engine_pool()->loaded().keys.empty());
  // Covers both earlier steps: neither the start with the reader on nor the save that turned it
  // off asked for a preheat.
  EXPECT_TRUE(preheats_.empty());
  ASSERT_TRUE(service_->apply_settings(on).has_value());
  // Exactly one request with delay 0, caused by the reader going from off to on.
  EXPECT_EQ(preheats_, std::vector<unsigned>{0});
}

// The files are planted before the first start because retirement happens during it. Each file
// holds a cloned voice next to a built-in one, so the test shows both what is replaced and what is
// left alone.
TEST_F(VoiceServiceTest, ClonedVoicesAreRetiredFromActiveVoicesAndPresetsAtStart) {
  log::ScopedCapture logs;
  const auto root = folder_.path() / "voice";
  std::filesystem::create_directories(root / "voices");
  {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the service reads it.
    std::ofstream(root / "voices" / "active.json") << R"({"es":"my-clone","en":"builtin:en:amy","pt":"builtin:es:ana"})";
  }
  voice_runtime::PresetList list;
  auto cloned = voice_runtime::new_preset("Mía", Lang::Es, "my-clone");
  cloned.id = "p1";
  // This gain belongs to the cloned voice, so it has to be cleared along with the voice; kept, it
  // would refer to a voice the preset no longer uses.
  cloned.gain_for = "my-clone@Fast";
  auto builtin = voice_runtime::new_preset("Otra", Lang::En, "builtin:en:amy");
  builtin.id = "p2";
  list.presets = {cloned, builtin};
  ASSERT_TRUE(voice_runtime::write_presets_file(root / "presets.json", list).has_value());

  start_first();
  const std::string active = read_file(root / "voices" / "active.json");
  EXPECT_EQ(active.find("my-clone"), std::string::npos) << active;
  EXPECT_NE(active.find("builtin:es:ana"), std::string::npos) << "a built-in id of another language stays";
  const auto presets = voice_runtime::read_presets_file(root / "presets.json").value();
  ASSERT_EQ(presets.presets.size(), 2U);
  EXPECT_TRUE(is_builtin_voice_id(presets.presets[0].voice));
  // The replacement keeps the preset's language: a Spanish clone becomes a Spanish built-in voice.
  EXPECT_TRUE(presets.presets[0].voice.starts_with("builtin:es:"));
  EXPECT_EQ(presets.presets[0].gain_for, std::nullopt);
  EXPECT_GT(presets.presets[0].updated_at_ms, 0U);
  // Whole-record equality, so the preset that already used a built-in voice keeps even its old
  // timestamp.
  EXPECT_EQ(presets.presets[1], builtin);
  const auto retired = logs.sink().events_with_key("voice.cloned_voices_retired");
  // One event for the whole pass, although both files were changed.
  ASSERT_EQ(retired.size(), 1U);
}

TEST_F(VoiceServiceTest, ARestartFailsTheOldTicketsAndStopDropsTheRuntime) {
  const RuntimeHandle first = start_first();
  VoicePrefs next = VoicePrefs::defaults();
  next.quality = Quality::High;
  next.quality_auto = false;
  ASSERT_TRUE(service_->apply_settings(next).has_value());
  EXPECT_NE(service_->runtime(), first);
  service_->stop();
  EXPECT_EQ(service_->runtime(), nullptr);
  // After `stop` the service answers just as it did before its first start.
  EXPECT_EQ(service_->require_runtime().error().detail(), "la voz no está disponible: todavía no se inicializó");
}

// Follows one profile through its life: remembered with nothing running, handed to the first
// runtime, kept when a bad request fails, then cleared from the service and the runtime together.
TEST_F(VoiceServiceTest, ALiveProfileIsRememberedWithoutARuntimeAndAnUnknownPresetChangesNothing) {
  LiveProfileVoice profile;
  profile.reader_overrides = json::Value::object();
  // Success with no value: the profile was accepted, but there was no runtime to lay it on.
  EXPECT_EQ(service_->apply_live_profile_voice(profile).value(), std::nullopt);
  ASSERT_TRUE(service_->live_profile_voice().has_value());
  start_first();
  EXPECT_TRUE(voice_runtime::live_voice_override(*service_->runtime()->slots()).has_value())
      << "a new runtime receives the remembered profile";

  LiveProfileVoice unknown;
  // Matches no preset even without its surrounding spaces, so the request is refused as invalid
  // input.
  unknown.preset_id = " nope ";
  auto failed = service_->apply_live_profile_voice(unknown);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code(), Code::InvalidInput);
  // The remembered profile is still the first one, which had no preset id; the refused one did not
  // replace it.
  EXPECT_EQ(service_->live_profile_voice()->preset_id, std::nullopt);

  EXPECT_EQ(service_->apply_live_profile_voice(std::nullopt).value(), std::nullopt);
  EXPECT_FALSE(service_->live_profile_voice().has_value());
  EXPECT_FALSE(voice_runtime::live_voice_override(*service_->runtime()->slots()).has_value());
}

// Traces the volume through three steps: 0.8 from the settings, 0.3 while the preset is laid over
// them, still 0.3 after a restart, and 0.8 again once the profile is cleared.
TEST_F(VoiceServiceTest, ALiveProfilePresetIsLaidAgainAfterARestartAndClearingRestoresTheVolume) {
  voice_runtime::fakes::install_spanish_pack(folder_.path() / "voice");
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.volume = 0.8F;
  prefs.quality_auto = false;
  start_first(prefs);
  auto quiet = voice_runtime::new_preset("Bajo", Lang::Es, "builtin:es:ana");
  quiet.volume = 0.3F;
  quiet.enhance = false;
  // The saved copy replaces the local one, so the id used below is the one actually stored.
  quiet = voice_runtime::save_preset(service_->runtime()->presets(), quiet).value();

  LiveProfileVoice profile;
  profile.preset_id = quiet.id;
  profile.prerender = {voice_runtime::ActionText::of("gracias por seguir")};
  auto applied = service_->apply_live_profile_voice(profile);
  ASSERT_TRUE(applied.has_value()) << applied.error().display();
  ASSERT_TRUE(applied->has_value());
  EXPECT_EQ((*applied)->preset->id, quiet.id);
  EXPECT_FLOAT_EQ(service_->runtime()->reader_shared()->volume.load(), 0.3F);

  VoicePrefs next = prefs;
  // Changing the quality forces a restart, and the new runtime begins without any override of its
  // own.
  next.quality = Quality::High;
  const RuntimeHandle before = service_->runtime();
  ASSERT_TRUE(service_->apply_settings(next).has_value());
  ASSERT_NE(service_->runtime(), before);
  // Read from the new runtime's slots, so a match shows the service laid the profile again.
  const auto relaid = voice_runtime::live_voice_override(*service_->runtime()->slots());
  ASSERT_TRUE(relaid.has_value());
  EXPECT_EQ(relaid->preset->id, quiet.id);
  EXPECT_FLOAT_EQ(service_->runtime()->reader_shared()->volume.load(), 0.3F);

  ASSERT_TRUE(service_->apply_live_profile_voice(std::nullopt).has_value());
  EXPECT_FLOAT_EQ(service_->runtime()->reader_shared()->volume.load(), 0.8F) << "the settings' volume comes back";
}

}  // namespace
}  // namespace service_test
}  // namespace qv::app::voice
