// tests/preset_ops_test.cpp - saving, activating, measuring and migrating reader presets.
#include "qv/voice_runtime/preset_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

#include "fakes/runtime_fixture.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::voice_runtime {
namespace preset_ops_test {
namespace {

using voice_core::Lang;

// Checks presets at two levels. The save and activation tests use fixed_store, a bare store in a
// temporary folder whose time stands still, while the other tests mostly start a whole runtime
// through PresetFixture. There a preset is saved first and then applied by id; with mastering on,
// applying renders speech with the fake engine, measures it, stores the gain with its key and
// fills the current slot. The tests therefore compare three places that must agree: the returned
// preset, the presets file and the slot.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Binary mode allows comparison byte by byte. A file that cannot be opened reads as an empty
// string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

PresetStore fixed_store(const std::filesystem::path& root, std::uint64_t now = 1000) {
  PresetStore store;
  store.path = root / "presets.json";
  // The time is captured by value, so every call returns the same number and the ids built from it
  // can be written out in the tests.
  store.now_ms = [now] { return now; };
  return store;
}

// The defaults match the Spanish pack that PresetFixture installs.
VoicePreset named(std::string name, Lang lang = Lang::Es, std::string voice = "builtin:es:ana") {
  return new_preset(std::move(name), lang, std::move(voice));
}

// A started runtime with the Spanish fixture pack, a virtual clock, and a fake engine that yields
// 3 s of a 997 Hz sine.
struct PresetFixture : fakes::RuntimeFixture {
  // Migration stamps its record with this time, so kNow and the timestamps in kMigrated have to
  // change together.
  async::VirtualClock virtual_clock{kNow, 0};
  PresetFixture() {
    clock = &virtual_clock;
    fakes::install_spanish_pack(root.path());
    // The callback reads the fixture's fields when an engine is configured, not when the fixture
    // is built. A test can thus set amplitude or during_synthesis afterwards, as long as it does
    // so before the preset is applied. It captures this, so the fixture must stay where it was
    // constructed.
    engines->configure = [this](fakes::FakeEngine& engine) {
      engine.tone_hz = 997.0;
      engine.tone_amplitude = amplitude;
      engine.blocks = 30;
      if (during_synthesis) engine.before_block = during_synthesis;
    };
  }
  float amplitude = 0.5F;
  std::function<void(std::size_t)> during_synthesis;
};

// A sine at 997 Hz of peak `amplitude` reads 20 log10(amplitude) - 3.01 LUFS.
float amplitude_for(double lufs) { return static_cast<float>(std::pow(10.0, (lufs + 3.01) / 20.0)); }

TEST(PresetSlug, FoldsKeepsAndDropsCharactersAsIdsNeed) {
  struct Case {
    std::string_view name;
    std::string_view slug;
  };
  // Accented Spanish letters fold to plain ones, while Å, Æ, ø and ß are dropped. Each space
  // becomes its own hyphen, so two spaces give two. Hyphens and underscores at the ends go, the
  // length stops at 24 characters, and a name with nothing left becomes "voz".
  for (const Case& c : {Case{"Mi Voz Épica", "mi-voz-epica"}, Case{"Café Ñandú", "cafe-nandu"}, Case{"!!!", "voz"},
                        Case{"a  b", "a--b"}, Case{"-_x_-", "x"}, Case{"Åse Ærø", "se-r"}, Case{"Straße", "strase"},
                        Case{"", "voz"}, Case{"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
                        Case{"uno dos tres cuatro cinco-", "uno-dos-tres-cuatro-cinc"}}) {
    EXPECT_EQ(preset_slug(c.name), c.slug) << c.name;
  }
}

TEST(PresetSave, ANewPresetIsTrimmedCutAndGetsItsIdFromTheSlugAndTheTime) {
  ::qv::testing::TempFolder root("qv-presets-");
  const PresetStore store = fixed_store(root.path(), 1234);
  const VoicePreset stored = save_preset(store, named("  Café Ñandú  ")).value();
  EXPECT_EQ(stored.name, "Café Ñandú");
  EXPECT_EQ(stored.id, "preset-cafe-nandu-1234");
  EXPECT_EQ(stored.created_at_ms, 1234U);
  EXPECT_EQ(stored.updated_at_ms, 1234U);
  EXPECT_EQ(find_preset(store, stored.id).value(), stored);

  // The limits count characters, not bytes: Ñ takes two bytes in UTF-8, yet the stored name is Ñ
  // plus 39 letters, 40 characters in 41 bytes. The slug has its own limit of 24, here n plus 23
  // letters.
  const std::string fifty = "Ñ" + std::string(49, 'a');
  const VoicePreset long_one = save_preset(store, named(fifty)).value();
  EXPECT_EQ(long_one.name, "Ñ" + std::string(39, 'a'));
  EXPECT_EQ(long_one.id, "preset-n" + std::string(23, 'a') + "-1234");
}

TEST(PresetSave, TwoNewPresetsInOneMillisecondGetDistinctIds) {
  ::qv::testing::TempFolder root("qv-presets-");
  const PresetStore store = fixed_store(root.path(), 77);
  const VoicePreset a = save_preset(store, named("Voz")).value();
  const VoicePreset b = save_preset(store, named("Voz")).value();
  EXPECT_EQ(a.id, "preset-voz-77");
  // The id moves on to the next free number, 78, but the creation time below remains the real 77.
  // The number in an id is therefore no reliable timestamp.
  EXPECT_EQ(b.id, "preset-voz-78");
  EXPECT_EQ(b.created_at_ms, 77U);
  EXPECT_EQ(find_preset(store, b.id).value(), b);
}

TEST(PresetSave, AtMost32PresetsAndAnUnknownIdIsRefused) {
  ::qv::testing::TempFolder root("qv-presets-");
  const PresetStore store = fixed_store(root.path());
  std::vector<VoicePreset> saved;
  for (int i = 0; i < 32; ++i) saved.push_back(save_preset(store, named(fmt::format("Voz {}", i))).value());
  const auto refused = save_preset(store, named("Otra"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().detail(), "máximo 32 perfiles de lectura");
  // The limit applies to new presets only; with 32 stored, an existing one can still be changed.
  VoicePreset update = saved[5];
  update.name = "Cambiada";
  EXPECT_EQ(save_preset(store, update).value().name, "Cambiada");
  EXPECT_EQ(list_presets(store).value().presets.size(), 32U);

  VoicePreset gone = saved[0];
  // A preset that carries an id the store does not hold is refused rather than added, so saving a
  // stale copy cannot bring a deleted preset back. The file must stay identical to the byte.
  gone.id = "preset-borrada-1";
  const std::string before = slurp(store.path);
  const auto unknown = save_preset(store, gone);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().detail(), "perfil de lectura inexistente: preset-borrada-1");
  EXPECT_EQ(slurp(store.path), before);
}

TEST(PresetSave, SpeedVolumeAndGainAreClamped) {
  struct Case {
    float speed, volume, gain;
    float want_speed, want_volume, want_gain;
  };
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // Speed is held to 0.7 to 1.5 and volume to 0 to 1; NaN falls back to 1.0 and 0.8. For the gain,
  // NaN and infinity become 0, while a finite -30 passes unchanged.
  for (const Case& c : {Case{3.0F, 0.5F, 2.0F, 1.5F, 0.5F, 2.0F}, Case{0.2F, nan, -30.0F, 0.7F, 0.8F, -30.0F},
                        Case{nan, -1.0F, inf, 1.0F, 0.0F, 0.0F}, Case{1.2F, 7.0F, nan, 1.2F, 1.0F, 0.0F}}) {
    VoicePreset preset = named("Voz");
    preset.speed = c.speed;
    preset.volume = c.volume;
    preset.master.gain_db = c.gain;
    const VoicePreset normal = normalize_preset(preset);
    EXPECT_FLOAT_EQ(normal.speed, c.want_speed);
    EXPECT_FLOAT_EQ(normal.volume, c.want_volume);
    EXPECT_FLOAT_EQ(normal.master.gain_db, c.want_gain);
  }
}

TEST(PresetSave, ValidationRefusesBlankNamesBadIdsAndBuiltInVoicesOfAnotherLanguage) {
  struct Case {
    VoicePreset preset;
    std::optional<std::string> error;
  };
  // The language is compared only for built-in voices, whose id names one. The id of a cloned
  // voice carries no language, so "mi_voz_clonada" passes for English. validate_preset gets
  // nothing but the preset and judges the id by its form.
  const Case cases[] = {
      {named("   "), "el perfil necesita un nombre"},
      {named("Voz", Lang::Es, "builtin:en:emma"), "la voz builtin:en:emma no es del idioma es"},
      {named("Voz", Lang::Es, ".oculta"), "voice_id inválido: \".oculta\""},
      {named("Voz", Lang::En, "mi_voz_clonada"), std::nullopt},
      {named("Voz", Lang::De, "builtin:de:hans"), std::nullopt},
  };
  ::qv::testing::TempFolder root("qv-presets-");
  for (const Case& c : cases) {
    const auto valid = validate_preset(c.preset);
    EXPECT_EQ(valid.has_value(), !c.error) << c.preset.voice;
    if (c.error && !valid) {
      EXPECT_EQ(valid.error().detail(), *c.error);
      EXPECT_FALSE(save_preset(fixed_store(root.path()), c.preset).has_value());
      // Validation comes before any write. The folder is shared by all cases, and this check holds
      // in each of them because valid presets are not saved here.
      EXPECT_FALSE(std::filesystem::exists(root / "presets.json"));
    }
  }
}

TEST(PresetSave, SwitchingAMasteringStageClearsTheMeasuredKeyAndOtherEditsKeepIt) {
  struct Case {
    std::function<void(VoicePreset&)> edit;
    bool keeps_key;
  };
  // The key names only voice and quality, so a changed highpass, de-esser or compressor would go
  // unnoticed unless saving cleared it. The limiter does not count as such a change. A new voice
  // may keep the old key: "builtin:es:ana@Fast" no longer matches the preset, which is enough to
  // have it measured again.
  const Case cases[] = {{[](VoicePreset& p) { p.master.highpass = !p.master.highpass; }, false},
                        {[](VoicePreset& p) { p.master.deesser = !p.master.deesser; }, false},
                        {[](VoicePreset& p) { p.master.compressor = !p.master.compressor; }, false},
                        {[](VoicePreset& p) { p.master.limiter = !p.master.limiter; }, true},
                        {[](VoicePreset& p) { p.name = "Otra"; }, true},
                        {[](VoicePreset& p) { p.voice = "builtin:es:luis"; }, true}};
  for (const Case& c : cases) {
    ::qv::testing::TempFolder root("qv-presets-");
    const PresetStore store = fixed_store(root.path());
    VoicePreset stored = save_preset(store, named("Voz")).value();
    // The update time passed here is that of the measured record; it lets the store tell whether
    // the preset was edited in the meantime.
    stored = store_measured_gain(store, stored.id, stored.updated_at_ms, 4.5F, gain_key(stored)).value();
    ASSERT_EQ(stored.gain_for, "builtin:es:ana@Fast");
    c.edit(stored);
    const VoicePreset saved = save_preset(store, stored).value();
    EXPECT_EQ(saved.gain_for.has_value(), c.keeps_key);
    // Only the key is dropped. The old gain stays in the preset until a new measurement replaces
    // it.
    EXPECT_FLOAT_EQ(saved.master.gain_db, 4.5F);
  }
}

TEST(PresetActivate, SetsAndClearsTheActivePreset) {
  ::qv::testing::TempFolder root("qv-presets-");
  const PresetStore store = fixed_store(root.path());
  const VoicePreset stored = save_preset(store, named("Voz")).value();
  // The call returns the preset it made active, or an empty optional after clearing. An unknown id
  // is an error and not a way to clear.
  EXPECT_EQ(set_active_preset(store, stored.id).value(), stored);
  EXPECT_EQ(list_presets(store).value().active, stored.id);
  EXPECT_EQ(set_active_preset(store, std::nullopt).value(), std::nullopt);
  EXPECT_EQ(list_presets(store).value().active, std::nullopt);
  EXPECT_EQ(set_active_preset(store, "preset-x-1").error().detail(), "perfil de lectura inexistente: preset-x-1");
}

TEST(PresetApply, ClearingEmptiesTheSlotWritesNullAndKeepsTheReaderVolume) {
  PresetFixture f;
  auto runtime = f.start();
  VoicePreset preset = named("Voz");
  // With mastering off nothing is measured, so the applied preset equals the stored one exactly.
  preset.enhance = false;
  preset.volume = 0.4F;
  const VoicePreset stored = save_preset(runtime->presets(), preset).value();
  EXPECT_EQ(apply_preset(*runtime, stored.id).value(), stored);
  EXPECT_EQ(current_preset(*runtime->slots()), stored);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.4F);
  EXPECT_EQ(apply_preset(*runtime, std::nullopt).value(), std::nullopt);
  EXPECT_EQ(current_preset(*runtime->slots()), std::nullopt);
  EXPECT_EQ(list_presets(runtime->presets()).value().active, std::nullopt);
  // Clearing does not return to the 0.9 the runtime was started with; the last preset's volume
  // stays in force.
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.4F);
  EXPECT_FALSE(apply_preset(*runtime, "preset-x-1").has_value());
}

TEST(PresetLoudness, TheGainBringsTheMeasuredLoudnessToMinus16WithinTwentyDecibels) {
  struct Case {
    double lufs;
    float gain;
  };
  // The gain is -16 minus the loudness, limited to 20 dB either way: -30 gives 14, -40 would give
  // 24 and stops at 20, and -2 gives -14.
  for (const Case& c : {Case{-30.0, 14.0F}, Case{-40.0, 20.0F}, Case{-2.0, -14.0F}, Case{-16.0, 0.0F}}) {
    EXPECT_FLOAT_EQ(loudness_gain_db(c.lufs), c.gain) << c.lufs;
    PresetFixture f;
    f.amplitude = amplitude_for(c.lufs);
    auto runtime = f.start();
    VoicePreset preset = named("Voz");
    // These stages could change the level of the sine, and the expected gain would then no longer
    // follow from c.lufs alone.
    preset.master.highpass = false;
    preset.master.compressor = false;
    const VoicePreset stored = save_preset(runtime->presets(), preset).value();
    const VoicePreset applied = apply_preset(*runtime, stored.id).value().value();
    // A tolerance is needed because this gain comes from a real measurement of rendered audio,
    // unlike the exact formula checked above.
    EXPECT_NEAR(applied.master.gain_db, c.gain, 0.1) << c.lufs;
    EXPECT_EQ(applied.gain_for, "builtin:es:ana@Fast");
    EXPECT_EQ(find_preset(runtime->presets(), stored.id).value(), applied);
    EXPECT_EQ(current_preset(*runtime->slots()), applied);
  }
}

TEST(PresetLoudness, MeasuresOnlyWithMasteringOnAndOnlyOncePerVoiceAndQuality) {
  PresetFixture f;
  auto runtime = f.start();
  VoicePreset plain = named("Plana");
  plain.enhance = false;
  const VoicePreset off = save_preset(runtime->presets(), plain).value();
  ASSERT_TRUE(apply_preset(*runtime, off.id));
  // No engine is even loaded, so applying a preset without mastering costs no model load.
  EXPECT_EQ(f.engines->loads, 0);

  const VoicePreset on = save_preset(runtime->presets(), named("Mejorada")).value();
  ASSERT_TRUE(apply_preset(*runtime, on.id));
  ASSERT_NE(f.engines->last, nullptr);
  EXPECT_EQ(f.engines->last->syntheses, 1);
  ASSERT_TRUE(apply_preset(*runtime, on.id));
  // gain_for already matches this voice and quality, so the second apply reuses the stored gain
  // and the count stays at one.
  EXPECT_EQ(f.engines->last->syntheses, 1);
  // Another quality is another key: measured again.
  VoicePreset high = find_preset(runtime->presets(), on.id).value();
  high.quality = voice_core::Quality::High;
  ASSERT_TRUE(save_preset(runtime->presets(), high));
  ASSERT_TRUE(apply_preset(*runtime, on.id));
  EXPECT_EQ(find_preset(runtime->presets(), on.id).value().gain_for, "builtin:es:ana@High");
}

TEST(PresetLoudness, AFailedRenderingOrMasteringIsLoggedAndThePresetIsAppliedUnchanged) {
  struct Case {
    std::string_view name;
    std::function<void(fakes::FakeFactory&)> break_it;
  };
  // The cases fail at different stages: in the first the engine cannot be made, in the second it
  // renders but the mastering chain rejects its rate of 10. Both must end the same way, because a
  // gain that cannot be measured is no reason to refuse the preset.
  const Case cases[] = {
      {"engine", [](fakes::FakeFactory& f) { f.fail_with = voice_core::VoiceError(voice_core::Code::EngineInit, "sin motor"); }},
      {"rate the mastering chain refuses", [](fakes::FakeFactory& f) { f.rate = 10; }},
  };
  for (const Case& c : cases) {
    log::ScopedCapture logs;
    PresetFixture f;
    c.break_it(*f.engines);
    auto runtime = f.start();
    const VoicePreset stored = save_preset(runtime->presets(), named("Voz")).value();
    EXPECT_EQ(apply_preset(*runtime, stored.id).value(), stored) << c.name;
    ASSERT_EQ(logs.count("voice.runtime.preset_gain_failed"), 1U) << c.name;
    EXPECT_EQ(current_preset(*runtime->slots()), stored) << c.name;
  }
}

TEST(PresetLoudness, SilenceGivesNoGainAndNoEvent) {
  log::ScopedCapture logs;
  PresetFixture f;
  // Silence measures minus infinity, which the gain formula would turn into the full 20 dB of
  // boost. It has to be recognised before that, and it counts as a normal result, not as a failure
  // to log.
  f.amplitude = 0.0F;
  auto runtime = f.start();
  const VoicePreset stored = save_preset(runtime->presets(), named("Voz")).value();
  EXPECT_EQ(apply_preset(*runtime, stored.id).value(), stored);
  EXPECT_EQ(logs.count("voice.runtime.preset_gain_failed"), 0U);
}

TEST(PresetLoudness, AnEditSavedWhileMeasuringIsNotUndone) {
  PresetFixture f;
  auto runtime = f.start();
  const VoicePreset stored = save_preset(runtime->presets(), named("Voz")).value();
  bool edited = false;
  // Runs inside the rendering that apply_preset started, so the save lands between reading the
  // preset and storing its gain. The flag limits it to one edit even if block 5 comes round again
  // in another rendering.
  f.during_synthesis = [&](std::size_t block) {
    if (block != 5 || edited) return;
    edited = true;
    VoicePreset edit = find_preset(runtime->presets(), stored.id).value();
    edit.name = "Editada";
    edit.volume = 0.3F;
    // A failed ASSERT leaves only this lambda, not the test; the checks on the applied name and
    // volume below would still catch a lost edit.
    ASSERT_TRUE(save_preset(runtime->presets(), edit));
  };
  // The result must come from the store as it is after measuring. Returning or writing back the
  // record read at the start would restore the old name and volume.
  const VoicePreset applied = apply_preset(*runtime, stored.id).value().value();
  ASSERT_TRUE(edited);
  EXPECT_EQ(applied.name, "Editada");
  EXPECT_FLOAT_EQ(applied.volume, 0.3F);
  EXPECT_EQ(applied.gain_for, std::nullopt);  // measured for the old record: measured again next time
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.3F);
}

// Compared with the file byte for byte, so key order, indentation and the missing final newline
// all count. The volume is the fixture's 0.9F and must be written as 0.9, not as the longer digits
// the float has when widened to double.
constexpr std::string_view kMigrated = R"json({
  "schema": 1,
  "active": "default",
  "presets": [
    {
      "id": "default",
      "name": "Mi voz (es)",
      "lang": "es",
      "voice": "builtin:es:ana",
      "speed": 1.0,
      "volume": 0.9,
      "quality": "fast",
      "enhance": false,
      "master": {
        "highpass": true,
        "deesser": false,
        "compressor": true,
        "gain_db": 0.0,
        "limiter": true
      },
      "gain_for": null,
      "emojis": null,
      "moderation": null,
      "created_at_ms": 1800000000000,
      "updated_at_ms": 1800000000000
    }
  ]
})json";

TEST(PresetLoad, TheFirstListingMigratesOnceAndMakesTheDefaultActiveAndCurrent) {
  log::ScopedCapture logs;
  PresetFixture f;
  auto runtime = f.start();
  const PresetList first = load_presets(*runtime).value();
  EXPECT_EQ(slurp(f.root / "presets.json"), kMigrated);
  ASSERT_EQ(first.presets.size(), 1U);
  EXPECT_EQ(first.active, "default");
  EXPECT_EQ(current_preset(*runtime->slots()), first.presets[0]);
  EXPECT_EQ(logs.count("voice.runtime.presets_migrated"), 1U);

  // With the clock moved on, a second migration would write other timestamps, and the emptied slot
  // would show whether a later listing fills it again. Both would otherwise go unnoticed.
  f.virtual_clock.advance(5000);
  (void)runtime->slots()->current_preset.replace(std::nullopt);
  EXPECT_EQ(load_presets(*runtime).value(), first);
  EXPECT_EQ(slurp(f.root / "presets.json"), kMigrated);
  EXPECT_EQ(current_preset(*runtime->slots()), std::nullopt);  // a plain listing touches nothing
  EXPECT_EQ(logs.count("voice.runtime.presets_migrated"), 1U);
}

TEST(PresetLoad, TheMigrationTakesTheReadersLanguageAndItsActiveVoice) {
  PresetFixture f;
  auto runtime = f.start();
  voice_chat::Wire settings;
  settings.default_lang = Lang::En;
  // The settings and the voice have to be in place before load_presets, since its first call
  // migrates and stores the outcome for good.
  ASSERT_TRUE(runtime->slots()->reader_settings.replace(settings));
  runtime->set_reader_voice({{Lang::En, "mi_voz"}});
  const PresetList list = load_presets(*runtime).value();
  ASSERT_EQ(list.presets.size(), 1U);
  EXPECT_EQ(list.presets[0].name, "Mi voz (en)");
  EXPECT_EQ(list.presets[0].lang, Lang::En);
  EXPECT_EQ(list.presets[0].voice, "mi_voz");
}

TEST(PresetFollow, OnlyTheStoredPresetInForceOfThatLanguageFollowsTheActiveVoice) {
  PresetFixture f;
  auto runtime = f.start();
  VoicePreset preset = named("Voz");
  // Mastering off keeps apply_preset from storing a gain, so the record can be compared with
  // stored below.
  preset.enhance = false;
  const VoicePreset stored = save_preset(runtime->presets(), preset).value();
  ASSERT_TRUE(apply_preset(*runtime, stored.id));
  // A voice chosen for another language succeeds but leaves the Spanish preset as it was.
  ASSERT_TRUE(follow_active_voice(*runtime, Lang::En, "builtin:en:emma"));
  EXPECT_EQ(find_preset(runtime->presets(), stored.id).value(), stored);
  // Here the language matches, and the change must reach both the file and the slot; updating just
  // one would leave the reader and the store with different voices.
  ASSERT_TRUE(follow_active_voice(*runtime, Lang::Es, "builtin:es:luis"));
  EXPECT_EQ(find_preset(runtime->presets(), stored.id).value().voice, "builtin:es:luis");
  EXPECT_EQ(current_preset(*runtime->slots()).value().voice, "builtin:es:luis");
  EXPECT_FALSE(follow_active_voice(*runtime, Lang::Es, "no_existe").has_value());
}

TEST(PresetActiveVoice, StoresTheVoiceInVoicesActiveJson) {
  PresetFixture f;
  auto runtime = f.start();
  ASSERT_TRUE(store_active_voice(runtime->voices(), Lang::Es, "builtin:es:luis"));
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(load_active_voices(f.root / "voices").value(), (ActiveVoices{{Lang::Es, "builtin:es:luis"}}));
  EXPECT_FALSE(store_active_voice(runtime->voices(), Lang::Es, "no_existe").has_value());
  // The refused voice must not have replaced or removed the earlier choice.
  EXPECT_EQ(load_active_voices(f.root / "voices").value(), (ActiveVoices{{Lang::Es, "builtin:es:luis"}}));
}

}  // namespace
}  // namespace preset_ops_test
}  // namespace qv::voice_runtime
