// tests/settings_test.cpp - defaults, normalisation, the stored form and the load over a real table.
#include "voice/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"
#include "settings/settings_repository.hpp"

namespace qv::app::voice {
namespace settings_test {
namespace {

using voice_core::Quality;

// Takes the same two steps for every text: strict reading, then normalisation. A text that cannot
// be read marks the test as failed and goes on with a default-constructed record, so use this only
// for texts that should be readable.
VoicePrefs read_text(const std::string& text) {
  auto read = read_voice_prefs(json::Value::parse(text));
  // The condition inside the message is needed because `error()` may not be called on a result
  // that holds a value.
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
  return VoicePrefs::normalize(read.value_or(VoicePrefs{}));
}

// An absent or null `quality_auto` is derived from the quality: "fast", the default, gives true
// and "high" gives false. A value that is present wins, as "small" with true shows.
TEST(VoiceSettings, DefaultsAndTheMissingQualityAutoFollowTheQuality) {
  const VoicePrefs defaults = VoicePrefs::defaults();
  EXPECT_EQ(defaults.quality, Quality::Fast);
  EXPECT_EQ(defaults.quality_auto, true);
  EXPECT_FLOAT_EQ(defaults.volume, 0.8F);
  EXPECT_EQ(read_text("{}"), defaults);
  EXPECT_EQ(read_text(R"({"quality": "high"})").quality_auto, false);
  EXPECT_EQ(read_text(R"({"quality": "fast"})").quality_auto, true);
  EXPECT_EQ(read_text(R"({"quality": "high", "quality_auto": null})").quality_auto, false);
  EXPECT_EQ(read_text(R"({"quality": "small", "quality_auto": true})").quality_auto, true);
}

TEST(VoiceSettings, NormalisationClampsAndDropsClonedActiveVoices) {
  const VoicePrefs prefs = read_text(R"({
    "volume": 1.7,
    "voices": {"active": {"es": "builtin:es:ana", "en": "my-clone", "pt": "builtin:fr:lea"},
               "synth": {"speed": 0.1, "temperature": 3.5}},
    "enroll": {"takes": 0, "target_ms": 400}})");
  EXPECT_FLOAT_EQ(prefs.volume, 1.0F);
  EXPECT_FLOAT_EQ(prefs.voices.synth.speed, 0.5F);
  EXPECT_EQ(prefs.voices.synth.temperature, 2.0F);
  EXPECT_EQ(prefs.enroll.takes, 1U);
  EXPECT_EQ(prefs.enroll.target_ms, 5000U);
  // A built-in id of another language stays; a cloned one goes.
  EXPECT_EQ(prefs.voices.active,
            (voice_runtime::ActiveVoices{{voice_core::Lang::Es, "builtin:es:ana"}, {voice_core::Lang::Pt, "builtin:fr:lea"}}));

  // The opposite limits: volume -0.2 becomes 0.0, takes 9 becomes 5 and `target_ms` 99999 becomes
  // 15000.
  const VoicePrefs low = read_text(R"({"volume": -0.2, "enroll": {"takes": 9, "target_ms": 99999}})");
  EXPECT_FLOAT_EQ(low.volume, 0.0F);
  EXPECT_EQ(low.enroll.takes, 5U);
  EXPECT_EQ(low.enroll.target_ms, 15000U);

  // JSON has no NaN, so this record is built by hand. NaN compares false with both limits and
  // would pass through a plain clamp, so it needs its own rule: volume and speed return to their
  // defaults and the optional temperature becomes unset.
  VoicePrefs odd = VoicePrefs::defaults();
  odd.volume = std::nanf("");
  odd.voices.synth.speed = std::nanf("");
  odd.voices.synth.temperature = std::nanf("");
  odd = VoicePrefs::normalize(odd);
  EXPECT_FLOAT_EQ(odd.volume, 0.8F);
  EXPECT_FLOAT_EQ(odd.voices.synth.speed, 1.0F);
  EXPECT_EQ(odd.voices.synth.temperature, std::nullopt);
}

// One bad field refuses the whole record. The line against clamping is the shape: a number out of
// range is repaired, but a wrong type, an unknown language or quality name, a selector without its
// "by" or a negative device index is an error.
TEST(VoiceSettings, InvalidRecordsFailAsAWhole) {
  for (const char* text : {R"({"volume": "loud"})", R"({"voices": {"active": {"xx": "builtin:es:ana"}}})",
                           R"({"output": {"value": "x"}})", R"({"quality": "ultra"})", R"({"device": {"cuda": -1}})"}) {
    EXPECT_FALSE(read_voice_prefs(json::Value::parse(text)).has_value()) << text;
  }
}

// The exact text matters, since stored records are compared in this form. Keys are in alphabetical
// order, so "device" opens the text and "volume" closes it.
TEST(VoiceSettings, TheStoredTextIsSortedWithShortestFloatsAndReadsBackEqual) {
  VoicePrefs prefs = VoicePrefs::defaults();
  // A value with no exact binary form: widened to a double it would print as 0.10000000149011612,
  // while the stored text must end in 0.1.
  prefs.volume = 0.1F;
  prefs.voices.active[voice_core::Lang::En] = "builtin:en:amy";
  prefs.voices.synth.seed = 42;
  prefs.device = voice_core::DeviceSpec::cuda(1);
  prefs.output = voice_audio::DeviceSelector::name("USB");
  const json::Value value = voice_prefs_value(prefs);
  const std::string text = json::to_text(value);
  EXPECT_TRUE(text.starts_with(R"({"device":{"cuda":1},"enroll":{"ab":true,"denoise":"auto","quality":null,)"))
      << text;
  EXPECT_NE(text.find(R"("input":{"by":"default"},"output":{"by":"name","value":"USB"},"quality":"fast","quality_auto":true,"reader":{)"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("synth":{"seed":42,"speed":1.0,"temperature":null}},"volume":0.1})")) << text;
  // Every value set above is within its range, so the normalisation inside `read_text` changes
  // nothing and equality tests the reading alone.
  EXPECT_EQ(read_text(text), prefs);
}

// Works on a real database file in a temporary folder, so loading and storing pass through the
// actual settings table.
class VoiceSettingsStore : public ::testing::Test {
 protected:
  // Opening belongs here and not in a constructor because `ASSERT_TRUE` needs a function returning
  // void; if it fails, gtest skips the test body.
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
  }
  // A fresh repository per call over the one database, with a clock fixed at 5 so that no test
  // depends on the time.
  settings::SettingsRepository repo() { return settings::SettingsRepository(*database_, [] { return 5; }); }
  // Writes with plain SQL, going round `store_voice_settings`, so a test can plant records that
  // the normal path would not produce.
  void store_raw(const std::string& key, const std::string& text) {
    auto written = async::block_on(runtime_, database_->write([key, text](db::Connection& c) {
      return c.execute("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, 1)", key, text);
    }));
    ASSERT_TRUE(written.has_value());
  }
  // An empty optional means the key has no row, which the tests use to show that nothing was
  // written.
  std::optional<json::Value> stored(const std::string& key) {
    return async::block_on(runtime_, repo().get(key)).value();
  }

  ::qv::testing::TempFolder folder_{"qv-voice-settings-"};
  async::Runtime runtime_;
  // Optional because it is opened only in `SetUp`, and declared after `runtime_` so that it is
  // destroyed before the runtime it was opened with.
  std::optional<db::Database> database_;
};

// Loading must not store the defaults as a side effect, and a missing record does not count as an
// invalid one, so neither key appears.
TEST_F(VoiceSettingsStore, NothingStoredGivesTheDefaultsAndWritesNothing) {
  EXPECT_EQ(async::block_on(runtime_, load_voice_settings(repo())), VoicePrefs::defaults());
  EXPECT_EQ(stored("voice.reader"), std::nullopt);
  EXPECT_EQ(stored("voice.reader.invalid"), std::nullopt);
}

TEST_F(VoiceSettingsStore, ARoundTripKeepsTheRecordAndTheStoredTextIsTheSortedForm) {
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.quality = Quality::High;
  prefs.quality_auto = false;
  prefs.reader.enabled = true;
  ASSERT_TRUE(async::block_on(runtime_, store_voice_settings(repo(), prefs)).has_value());
  // Compared as text, which checks the stored form itself before the next line checks the loaded
  // record.
  EXPECT_EQ(json::to_text(*stored("voice.reader")), json::to_text(voice_prefs_value(prefs)));
  EXPECT_EQ(async::block_on(runtime_, load_voice_settings(repo())), prefs);
}

// The copy lets a damaged record be recovered after later saves have replaced the original. The
// first copy is the valuable one, so a second bad value must leave it alone.
TEST_F(VoiceSettingsStore, AnInvalidValueIsKeptAsideOnceBeforeTheDefaultsStand) {
  log::ScopedCapture logs;
  store_raw("voice.reader", R"({"volume":"loud","quality":"high"})");
  // The "high" quality in the bad record is readable by itself, yet the result is the plain
  // defaults: nothing is salvaged field by field.
  EXPECT_EQ(async::block_on(runtime_, load_voice_settings(repo())), VoicePrefs::defaults());
  EXPECT_EQ(logs.count("voice.settings_invalid"), 1U);
  // "quality" comes first here although it was written second, because the JSON text form sorts
  // its keys.
  EXPECT_EQ(json::to_text(*stored("voice.reader.invalid")), R"({"quality":"high","volume":"loud"})");

  // A second bad value never overwrites the first copy.
  store_raw("voice.reader", R"({"volume":"quiet"})");
  EXPECT_EQ(async::block_on(runtime_, load_voice_settings(repo())), VoicePrefs::defaults());
  EXPECT_EQ(json::to_text(*stored("voice.reader.invalid")), R"({"quality":"high","volume":"loud"})");
}

}  // namespace
}  // namespace settings_test
}  // namespace qv::app::voice
