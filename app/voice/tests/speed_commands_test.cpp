// tests/speed_commands_test.cpp - the reader's speed and volume into the preset in force or the
// stored settings.
#include "voice/commands/speed.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "command_fixture.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/reader_slots.hpp"

namespace qv::app::voice {
namespace speed_commands_test {
namespace {

using voice_runtime::PresetList;
using voice_runtime::VoicePreset;

// Each test picks, through `write_presets`, where a knob's value should land: in the preset when
// one is in force, otherwise in the stored settings. The file must be written before `start` for
// the runtime to come up with that preset.
class SpeedCommands : public test::CommandFixture {
 protected:
  // "presets.json" with one preset, in force when `active`.
  void write_presets(bool active) {
    VoicePreset preset = voice_runtime::new_preset("Mi voz", voice_core::Lang::Es, "builtin:es:ana");
    preset.id = "preset-mi-voz-1";
    // An old, known timestamp, so that a later change to the preset shows as a larger one.
    preset.updated_at_ms = 1;
    PresetList list;
    list.schema = 1;
    list.presets = {preset};
    if (active) list.active = preset.id;
    ASSERT_TRUE(voice_runtime::write_presets_file(data_dir() / "presets.json", list).has_value());
  }
  // Reads the file again on each call, so a test sees what was written and not a copy held in
  // memory.
  PresetList stored_presets() { return voice_runtime::read_presets_file(data_dir() / "presets.json").value(); }

  CommandResult<json::OrderedValue> set(ReaderKnob knob, double value) {
    // Named first: GCC 12 mishandles temporaries in a coroutine's arguments.
    settings::SettingsRepository table = repo();
    return run(voice_reader_knob_set(runtime_, service_, table, knob, value));
  }
};

// The knob has its own limits: speed runs from 0.7 to 1.5, narrower than the 0.5 that the
// settings' normalisation accepts, and volume from 0 to 1. So 0.5 is stored as 0.7 and 2.0 as 1.5.
TEST_F(SpeedCommands, WithoutAPresetTheStoredSettingsTakeTheClampedValue) {
  struct Case {
    ReaderKnob knob;
    double value;
    float stored;
  };
  const std::vector<Case> cases = {
      {ReaderKnob::Speed, 0.5, 0.7F},    {ReaderKnob::Speed, 2.0, 1.5F},  {ReaderKnob::Speed, 1.2, 1.2F},
      {ReaderKnob::Volume, -0.5, 0.0F},  {ReaderKnob::Volume, 1.2, 1.0F}, {ReaderKnob::Volume, 0.3, 0.3F},
  };
  // The preset exists but is not in force, so the final comparison shows that its mere presence
  // does not attract the change.
  write_presets(false);
  RuntimeHandle running = start();
  const PresetList before = stored_presets();
  for (const Case& c : cases) {
    // Cleared for each case, so the name check below covers the events of this one call.
    emitter_->events.clear();
    const json::OrderedValue answer = set(c.knob, c.value).value();
    // The answer is the preset list even when only the settings changed, and the event is the
    // preset one too.
    EXPECT_EQ(test::keys_of(answer), (std::vector<std::string>{"schema", "active", "presets"}));
    EXPECT_EQ(emitter_->names(), std::vector<std::string>{"voice://presets"}) << c.value;
    const VoicePrefs saved = stored_settings().value();
    if (c.knob == ReaderKnob::Speed) {
      EXPECT_EQ(service_->settings().voices.synth.speed, c.stored) << c.value;
      EXPECT_EQ(saved.voices.synth.speed, c.stored) << c.value;
    } else {
      EXPECT_EQ(service_->settings().volume, c.stored) << c.value;
      EXPECT_EQ(saved.volume, c.stored) << c.value;
      // Volume also has to reach the running reader, so a change is heard without a restart.
      EXPECT_EQ(running->reader_shared()->volume.load(), c.stored) << c.value;
    }
  }
  EXPECT_EQ(stored_presets(), before) << "\"presets.json\" is untouched";
}

TEST_F(SpeedCommands, WithAPresetInForceThePresetChangesAndTheSettingsDoNot) {
  write_presets(true);
  RuntimeHandle running = start();
  // Precondition: if the start had not put the preset in force, the values would go to the
  // settings and the checks below would test the wrong path.
  ASSERT_TRUE(voice_runtime::current_preset(*running->slots()).has_value());
  const float stored_volume = service_->settings().volume;

  const json::OrderedValue answer = set(ReaderKnob::Volume, 0.3).value();
  const VoicePreset& changed = stored_presets().presets.at(0);
  EXPECT_FLOAT_EQ(changed.volume, 0.3F);
  EXPECT_GT(changed.updated_at_ms, 1U);
  // The answer holds the 32-bit value, so the expected number has to be built by the same helper;
  // a plain 0.3 is a different double.
  EXPECT_EQ(answer["presets"][0]["volume"], json::f32(0.3F));
  EXPECT_FLOAT_EQ(running->reader_shared()->volume.load(), 0.3F);
  // The change must reach the runtime's slot as well as the file, or the next use of the current
  // preset would bring back the old volume.
  EXPECT_FLOAT_EQ(voice_runtime::current_preset(*running->slots())->volume, 0.3F);
  EXPECT_EQ(service_->settings().volume, stored_volume);

  ASSERT_TRUE(set(ReaderKnob::Speed, 2.0).has_value());
  // The preset takes the same clamped value as the settings would, 1.5 for a request of 2.0, while
  // the settings keep their speed of 1.0.
  EXPECT_FLOAT_EQ(stored_presets().presets.at(0).speed, 1.5F);
  EXPECT_EQ(service_->settings().voices.synth.speed, 1.0F);
}

// A refused call must leave no trace in the stored settings, the events or the settings in memory.
// The first refusal comes from having no runtime, the others from the value itself.
TEST_F(SpeedCommands, RefusalsChangeNothing) {
  EXPECT_EQ(set(ReaderKnob::Speed, 1.2).error().code, "VOICE_ENGINE_INIT") << "no runtime yet";
  EXPECT_EQ(stored_settings(), std::nullopt);
  EXPECT_TRUE(emitter_->events.empty());

  start();
  for (ReaderKnob knob : {ReaderKnob::Speed, ReaderKnob::Volume}) {
    // The largest 32-bit float is about 3.4e38, so the conversion has to be checked before
    // clamping; this value is refused, not lowered to the knob's upper limit.
    const auto refused = set(knob, 1e39);  // finite in JSON, too large for a 32-bit float
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "VOICE_INVALID_INPUT");
  }
  EXPECT_TRUE(emitter_->events.empty());
  EXPECT_EQ(service_->settings(), VoicePrefs::normalize(VoicePrefs::defaults()));
}

}  // namespace
}  // namespace speed_commands_test
}  // namespace qv::app::voice
