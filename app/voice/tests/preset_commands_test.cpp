// tests/preset_commands_test.cpp - the preset commands and the preset preview over real runtimes.
#include "voice/commands/preset_preview.hpp"
#include "voice/commands/presets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "voice_harness.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/json/writer.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

namespace qv::app::voice {
namespace preset_commands_test {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_runtime::VoicePreset;

// The id names its language in the middle part; the template test expects the same form with de.
constexpr std::string_view kAna = "builtin:es:ana";

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Enhance is off, so a preview request built from this preset carries no mastering unless a test
// turns it on. The id stays as default_preset() gives it; tests that aim at a particular preset
// set it themselves or reuse a saved one.
VoicePreset named(std::string name) {
  VoicePreset preset = voice_runtime::default_preset();
  preset.name = std::move(name);
  preset.voice = std::string(kAna);
  preset.enhance = false;
  return preset;
}

class PresetCommands : public testing::CommandFixture {};

TEST_F(PresetCommands, EveryCommandNeedsTheRuntime) {
  VoiceService& voice = service();
  EXPECT_EQ(voice_presets_list(voice).error().code(), Code::EngineInit);
  EXPECT_EQ(voice_preset_template(voice, {Lang::De}).error().code(), Code::EngineInit);
  EXPECT_EQ(voice_preset_save(voice, {named("Hola")}).error().code(), Code::EngineInit);
  EXPECT_EQ(voice_preset_delete(voice, {"x"}).error().code(), Code::EngineInit);
  EXPECT_EQ(voice_preset_activate(voice, {std::nullopt}).error().code(), Code::EngineInit);
  // A refused command must leave no trace: no event for the interface and no presets file created
  // on the way to the error.
  EXPECT_EQ(ui_->count("voice://presets"), 0U);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "presets.json"));
}

TEST_F(PresetCommands, SavedNamesAndValuesAreNormalised) {
  start();
  struct Case {
    std::string name;
    // No value means that the field is left out of the JSON, which is different from sending a
    // number out of range.
    std::optional<float> speed;
    float volume;
    std::string stored_name;
    std::string id_prefix;
    float stored_speed;
    float stored_volume;
  };
  // Names are trimmed and cut to 40 characters, while the id takes a lower-case form without
  // accents, cut shorter still, followed by digits. "¡!" leaves nothing usable for the id, so
  // "voz" takes its place. Speed 3.0 is held to 1.5 and volume -1.0 to 0.0; a missing speed
  // becomes 1.0.
  const std::vector<Case> cases = {
      {"  Voz Única!  ", 1.2F, 0.5F, "Voz Única!", "preset-voz-unica-", 1.2F, 0.5F},
      {"¡!", 1.0F, 0.8F, "¡!", "preset-voz-", 1.0F, 0.8F},
      {std::string(60, 'a'), 3.0F, -1.0F, std::string(40, 'a'), "preset-aaaaaaaaaaaaaaaaaaaaaaaa-", 1.5F, 0.0F},
      {"Sin velocidad", std::nullopt, 0.8F, "Sin velocidad", "preset-sin-velocidad-", 1.0F, 0.8F},
  };
  for (const Case& c : cases) {
    // The preset goes through JSON so that the case passes the same argument reading as a command
    // payload. Without an id the save creates a new preset instead of looking for a stored one.
    json::Value arg = json::to_sorted(json::write(named(c.name)));
    arg.erase("id");
    if (c.speed) {
      arg["speed"] = *c.speed;
    } else {
      arg.erase("speed");
    }
    arg["volume"] = c.volume;
    auto args = json::read_value<PresetSaveArgs>(json::Value{{"preset", arg}});
    ASSERT_TRUE(args.has_value()) << c.name;
    // The recorder keeps its events from case to case, so the count is compared with the value
    // just before this save.
    const std::size_t events = ui_->count("voice://presets");
    auto saved = voice_preset_save(service(), *args);
    ASSERT_TRUE(saved.has_value()) << c.name << ": " << saved.error().display();
    EXPECT_EQ(saved->name, c.stored_name);
    EXPECT_TRUE(std::regex_match(saved->id, std::regex(c.id_prefix + "[0-9]+"))) << saved->id;
    EXPECT_EQ(saved->created_at_ms, saved->updated_at_ms);
    EXPECT_FLOAT_EQ(saved->speed, c.stored_speed) << c.name;
    EXPECT_FLOAT_EQ(saved->volume, c.stored_volume) << c.name;
    EXPECT_EQ(ui_->count("voice://presets"), events + 1) << "one snapshot per save, before the answer";
  }
  EXPECT_FALSE(json::read_value<PresetSaveArgs>(json::Value{{"preset", {{"speed", "rápido"}}}}).has_value())
      << "a speed given as text is refused by the argument reading";
  // A repeated key is refused while reading; neither the first nor the last value wins.
  EXPECT_FALSE(json::read_text<PresetSaveArgs>(R"({"preset":{"name":"a","name":"b"}})").has_value());
  json::Value huge = json::to_sorted(json::write(named("Enorme")));
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38. The reader accepts it
  // and the save then stores 1.0, unlike 3.0 in the table above, which is a valid float and is
  // held to 1.5.
  huge["speed"] = 1e39;
  huge.erase("id");
  auto beyond = json::read_value<PresetSaveArgs>(json::Value{{"preset", huge}});
  ASSERT_TRUE(beyond.has_value());
  auto saved = voice_preset_save(service(), *beyond);
  ASSERT_TRUE(saved.has_value());
  EXPECT_FLOAT_EQ(saved->speed, 1.0F) << "a speed beyond a float's range is the normal speed, not the fastest";
}

TEST_F(PresetCommands, The33rdPresetIsRefusedButReplacingStillWorks) {
  start();
  ASSERT_EQ(voice_presets_list(service()).value().presets.size(), 1U) << "the first listing migrates one preset";
  // The migrated preset already takes one place, so the loop adds 31, from p1 to p31, and reaches
  // exactly 32.
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(voice_preset_save(service(), {named(std::string("p").append(std::to_string(i)))}).has_value());
  const std::size_t events = ui_->count("voice://presets");
  auto refused = voice_preset_save(service(), {named("otro")});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), voice_core::VoiceError(Code::InvalidInput, "máximo 32 perfiles de lectura"));
  EXPECT_EQ(ui_->count("voice://presets"), events) << "a failed save emits nothing";
  // This copy keeps its stored id, so the save replaces an entry. The limit applies to additions,
  // and the list stays at 32.
  VoicePreset replaced = voice_presets_list(service()).value().presets.back();
  replaced.name = "cambiado";
  EXPECT_EQ(voice_preset_save(service(), {replaced}).value().name, "cambiado");
  EXPECT_EQ(voice_presets_list(service()).value().presets.size(), 32U);
}

TEST_F(PresetCommands, DeletingOrClearingThePresetInForceGivesTheStoredVolumeBack) {
  VoicePrefs prefs = VoicePrefs::defaults();
  // The settings say 0.6 and the preset 0.2, so the reader's volume shows which of the two is in
  // force at each step.
  prefs.volume = 0.6F;
  RuntimeHandle runtime = start(prefs);
  VoicePreset loud = named("Alta");
  loud.volume = 0.2F;
  const VoicePreset saved = voice_preset_save(service(), {loud}).value();
  auto activated = voice_preset_activate(service(), {saved.id});
  ASSERT_TRUE(activated.has_value()) << activated.error().display();
  EXPECT_EQ(activated->active, saved.id);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.2F);

  auto deleted = voice_preset_delete(service(), {saved.id});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().display();
  EXPECT_EQ(deleted->active, std::nullopt);
  // The answer and the runtime hold the active preset separately. Both must be cleared, or the
  // reader would go on using a preset that is no longer stored.
  EXPECT_EQ(voice_runtime::current_preset(*runtime->slots()), std::nullopt);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.6F);

  // The first copy was deleted, so the preset is saved anew and activated under the id that this
  // save returns.
  const VoicePreset again = voice_preset_save(service(), {loud}).value();
  ASSERT_TRUE(voice_preset_activate(service(), {again.id}).has_value());
  // Activating no id takes the preset out of force without a delete, and must give the volume back
  // in the same way.
  auto cleared = voice_preset_activate(service(), {std::nullopt});
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->active, std::nullopt);
  EXPECT_EQ(voice_runtime::current_preset(*runtime->slots()), std::nullopt);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.6F);
}

TEST_F(PresetCommands, UnknownIdsChangeNothing) {
  start();
  // The first listing migrates a preset. Doing that before the file and the event count are
  // recorded keeps the migration from looking like a change made by the commands under test.
  ASSERT_TRUE(voice_presets_list(service()).has_value());
  const std::string before = read_file(data_dir() / "presets.json");
  const std::size_t events = ui_->count("voice://presets");
  log::ScopedCapture logs;
  // Both commands run while the list is built, before the first check. Each must name the unknown
  // id in its error.
  for (auto outcome : {voice_preset_delete(service(), {"nadie"}), voice_preset_activate(service(), {"nadie"})}) {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), voice_core::VoiceError(Code::InvalidInput, "perfil de lectura inexistente: nadie"));
  }
  VoicePreset ghost = named("Fantasma");
  // An id that is not stored is an error, not a request to create a preset under that id.
  ghost.id = "nadie";
  EXPECT_EQ(voice_preset_save(service(), {ghost}).error().code(), Code::InvalidInput);
  EXPECT_EQ(read_file(data_dir() / "presets.json"), before);
  EXPECT_EQ(ui_->count("voice://presets"), events);
}

TEST_F(PresetCommands, SavingThePresetInForceAppliesItAtOnce) {
  RuntimeHandle runtime = start();
  const VoicePreset saved = voice_preset_save(service(), {named("Lenta")}).value();
  ASSERT_TRUE(voice_preset_activate(service(), {saved.id}).has_value());
  // The copy keeps the id of the active preset, which is how the save can tell that it touches the
  // one in force.
  VoicePreset edited = saved;
  edited.speed = 0.8F;
  edited.volume = 0.3F;
  auto answer = voice_preset_save(service(), {edited});
  ASSERT_TRUE(answer.has_value()) << answer.error().display();
  EXPECT_FLOAT_EQ(answer->speed, 0.8F);
  // The preset slot and the reader's shared volume are separate pieces of state, and the save has
  // to refresh both without a second activation.
  const auto in_force = voice_runtime::current_preset(*runtime->slots());
  ASSERT_TRUE(in_force.has_value());
  EXPECT_FLOAT_EQ(in_force->speed, 0.8F);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.3F);
}

TEST_F(PresetCommands, TheTemplateIsFreshAndStoresNothing) {
  VoicePrefs prefs = VoicePrefs::defaults();
  // Small differs from the default quality, fast, so the template can get it only from the
  // settings.
  prefs.quality = voice_core::Quality::Small;
  prefs.quality_auto = false;
  start(prefs);
  auto preset = voice_preset_template(service(), {Lang::De});
  ASSERT_TRUE(preset.has_value());
  EXPECT_EQ(preset->id, "");
  EXPECT_EQ(preset->name, "");
  EXPECT_EQ(preset->lang, Lang::De);
  EXPECT_TRUE(preset->voice.starts_with("builtin:de:")) << preset->voice;
  EXPECT_FLOAT_EQ(preset->speed, 1.0F);
  EXPECT_FLOAT_EQ(preset->volume, 0.8F);
  EXPECT_EQ(preset->quality, voice_core::Quality::Small);
  // The template must not set off the migration that the first listing does, so there is still no
  // file and no event.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "presets.json"));
  EXPECT_EQ(ui_->count("voice://presets"), 0U);
}

// The preset preview.

class PresetPreview : public testing::CommandFixture {
 protected:
  // The hook is set in the constructor, before a test calls start(), so engines configured from
  // then on record what they are asked to speak. The list has a mutex because synthesis may run on
  // another thread than the test. Each text answers 4800 samples, which gives previews a known
  // length.
  PresetPreview() {
    engines_->configure = [this](voice_runtime::fakes::FakeEngine& engine) {
      engine.samples_for = [this](std::string_view text) {
        std::lock_guard lock(texts_mutex_);
        texts_.emplace_back(text);
        return std::size_t{4800};
      };
    };
  }
  // Returns a copy made under the lock, so the caller can compare it while an engine is still
  // adding texts.
  std::vector<std::string> texts() {
    std::lock_guard lock(texts_mutex_);
    return texts_;
  }
  std::mutex texts_mutex_;
  std::vector<std::string> texts_;
};

PresetPreviewArgs preview_of(VoicePreset preset, std::optional<std::string> text = std::nullopt) {
  return {std::move(preset), std::move(text)};
}

TEST_F(PresetPreview, TheTextAndThePresetDecideWhatIsSpoken) {
  VoicePreset portuguese = named("pt");
  portuguese.lang = Lang::Pt;
  // A preview holds the speed to the same upper limit as a save: 2.5 becomes 1.5. With no text
  // given, the sentence follows the preset's language.
  portuguese.speed = 2.5F;
  portuguese.volume = 0.4F;
  auto request = preset_preview_request(preview_of(portuguese));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->text, "Olá! É assim que esta voz soa.");
  EXPECT_FLOAT_EQ(request->speed, 1.5F);
  EXPECT_EQ(request->master, std::nullopt) << "enhance off: no mastering, whatever the master switches say";
  VoicePreset enhanced = named("es");
  // With enhance on, the request carries the preset's own master settings unchanged.
  enhanced.enhance = true;
  EXPECT_EQ(preset_preview_request(preview_of(enhanced)).value().master, enhanced.master);

  struct Case {
    std::string text;
    bool passes;
  };
  // The limit is 300 characters, not bytes: 300 times "é" is 600 bytes in UTF-8 and still passes,
  // while 301 plain letters fail. Text made of spaces is empty after trimming and gets the same
  // error as text that is too long.
  const std::vector<Case> cases = {
      {"   ", false},
      {std::string(300, 'a'), true},
      {std::string(301, 'a'), false},
      {[] {
         std::string accented;
         for (int i = 0; i < 300; ++i) accented += "é";
         return accented;
       }(),
       true},
      {"  hola  ", true},
  };
  for (const Case& c : cases) {
    auto checked = preset_preview_request(preview_of(named("x"), c.text));
    EXPECT_EQ(checked.has_value(), c.passes) << c.text.size();
    if (!checked) {
      EXPECT_EQ(checked.error(), voice_core::VoiceError(Code::InvalidInput, "texto vacío o demasiado largo"));
    }
  }
  EXPECT_EQ(preset_preview_request(preview_of(named("x"), "  hola  ")).value().text, "hola");
}

TEST_F(PresetPreview, PlaysOnItsOwnOutputAndLeavesTheReaderAlone) {
  VoicePrefs prefs = VoicePrefs::defaults();
  // A named device, not the default one, shows that the preview opens the output chosen in the
  // settings.
  prefs.output = voice_audio::DeviceSelector::id("auriculares");
  start(prefs);
  VoicePreset silent = named("silencio");
  silent.volume = 0.0F;
  auto stats = voice_preset_preview(service(), preset_preview_request(preview_of(silent, "hola")).value());
  ASSERT_TRUE(stats.has_value()) << stats.error().display();
  EXPECT_EQ((*stats)["audio_ms"], 200) << "4800 samples at 24000 Hz";
  // Position 1 comes right after the opening brace, so audio_ms must be the first key in the text.
  EXPECT_EQ(json::to_text(*stats).find("\"audio_ms\""), 1U) << "keys in declared order";
  ASSERT_EQ(previews_.opened.size(), 1U);
  EXPECT_EQ(previews_.opened[0].first, voice_audio::DeviceSelector::id("auriculares"));
  EXPECT_FLOAT_EQ(previews_.opened[0].second, 0.0F) << "volume 0 renders normally and plays silently";
  EXPECT_EQ(texts(), std::vector<std::string>{"hola"});
  // The reader has its own output log. A write there would mean that the preview went through the
  // reader's queue or device.
  EXPECT_EQ(reader_log_->write_count(), 0U);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "presets.json"));
}

TEST_F(PresetPreview, WithoutARuntimeItFailsAndStillStopsThePreviewThatPlayed) {
  // begin() stands for a preview that is already playing. The command must cancel it even though
  // it then fails for want of a runtime, so the cancelling cannot depend on the runtime lookup.
  const voice_runtime::CancelFlag playing = service().preview_cancel().begin();
  auto outcome = voice_preset_preview(service(), preset_preview_request(preview_of(named("x"))).value());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code(), Code::EngineInit);
  EXPECT_TRUE(playing.cancelled());
  EXPECT_TRUE(previews_.opened.empty());
}

TEST_F(PresetPreview, ASecondPreviewCancelsTheFirst) {
  // This replaces the hook from the constructor, so texts are not recorded here. Four blocks leave
  // the first synthesis work to do when the second preview arrives.
  engines_->configure = [](voice_runtime::fakes::FakeEngine& engine) {
    engine.blocks = 4;
    // The first synthesis waits at its second block until the second one has begun.
    engine.before_block = [&engine](std::size_t block) {
      // Blocks count from 0, so 1 is the second. Just the first synthesis waits, as the count is 2
      // or more once another has begun. The ten-second limit keeps a broken cancel from hanging
      // the test.
      if (block != 1 || engine.syntheses.load() != 1) return;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (engine.syntheses.load() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    };
  };
  start();
  std::expected<json::OrderedValue, voice_core::VoiceError> first = json::OrderedValue();
  std::thread earlier([&] { first = voice_preset_preview(service(), preset_preview_request(preview_of(named("a"))).value()); });
  // A write on the preview output proves that the first preview is under way. Without this wait
  // the second could begin earlier and be the one that gets cancelled.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (previews_.log->write_count() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  auto second = voice_preset_preview(service(), preset_preview_request(preview_of(named("b"))).value());
  // The thread assigns first, so it must have ended before the result is read here.
  earlier.join();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().code(), Code::Cancelled);
  EXPECT_TRUE(second.has_value()) << second.error().display();
}

TEST_F(PresetPreview, AnOutputThatNeverDrainsIsADeviceFailureAfterAMinute) {
  // The virtual clock is put in place before start(), so that the wait for the output to drain
  // runs on it and a minute costs no real time.
  virtual_clock_ = std::make_unique<async::VirtualClock>(1'700'000'000'000, 0);
  async::VirtualClock& clock = *virtual_clock_;
  clock_ = &clock;
  // The output accepts the audio and the flush but does not become idle, so the preview is left
  // waiting.
  previews_.log->script.idle_after_flush = false;
  start();
  log::ScopedCapture logs;
  std::expected<json::OrderedValue, voice_core::VoiceError> outcome = json::OrderedValue();
  std::thread preview([&] { outcome = voice_preset_preview(service(), preset_preview_request(preview_of(named("a"))).value()); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The flush count is written by the preview's thread, so it is read under the log's mutex.
  const auto flushed = [this] {
    std::lock_guard lock(previews_.log->mutex);
    return previews_.log->flushes > 0;
  };
  while (!flushed() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  // Time moves after the flush has been seen; an earlier jump could be used up before the wait for
  // draining begins. 60,001 ms is one millisecond beyond the minute.
  clock.advance(60'001);
  preview.join();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), voice_core::VoiceError(Code::AudioDevice, "la salida no terminó de reproducir"));
  EXPECT_EQ(logs.sink().events_with_key("voice.preview.stalled").size(), 1U);
  // Giving up must also stop the output, or the stalled audio would stay queued on the device.
  EXPECT_GE(previews_.log->stops, 1);
}

}  // namespace
}  // namespace preset_commands_test
}  // namespace qv::app::voice
