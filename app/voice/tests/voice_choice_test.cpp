// tests/voice_choice_test.cpp - the voice list, the active voice, the voice preview, the
// moderation preview and the test text.
#include "voice/commands/moderation.hpp"
#include "voice/commands/presets.hpp"
#include "voice/commands/voices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "voice_harness.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::app::voice {
namespace voice_choice_test {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;

// A file that is missing or can't be opened gives an empty string, not an error, so comparing two
// reads also passes when the file was absent both times.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets up the fake engines to log each text they are asked to speak and to answer with 2400
// samples, so a test can check what was synthesised. The hook goes in from the constructor because
// the harness builds the service on first use, after the engine factory has been shaped.
class VoiceChoice : public testing::CommandFixture {
 protected:
  VoiceChoice() {
    engines_->configure = [this](voice_runtime::fakes::FakeEngine& engine) {
      engine.samples_for = [this](std::string_view text) {
        std::lock_guard lock(texts_mutex_);
        texts_.emplace_back(text);
        return std::size_t{2400};
      };
    };
  }
  // Returns a copy made under the lock that the engine callback also takes, so a test can compare
  // it while an engine thread is still appending.
  std::vector<std::string> texts() {
    std::lock_guard lock(texts_mutex_);
    return texts_;
  }
  [[nodiscard]] std::filesystem::path active_file() const { return data_dir() / "voices" / "active.json"; }

  std::mutex texts_mutex_;
  std::vector<std::string> texts_;
};

TEST_F(VoiceChoice, CatalogueVoicesOfTheLanguageElseTheBuiltInTable) {
  RuntimeHandle runtime = start();
  const json::Value spanish = json::to_sorted(voice_voices_list(*runtime, {Lang::Es}).value());
  ASSERT_EQ(spanish.size(), 2U);
  // Compared as text from the unsorted value, so the order of the keys is checked too; the sorted
  // copy above would lose it.
  EXPECT_EQ(json::to_text(voice_voices_list(*runtime, {Lang::Es}).value()[0]),
            R"({"id":"builtin:es:ana","name":"Ana","lang":"es","kind":"builtin","gender":"female","created_at_ms":0,)"
            R"("source":{"type":"builtin","pack_voice":"ana"}})");
  EXPECT_EQ(spanish[1]["id"], "builtin:es:luis");
  EXPECT_EQ(spanish[1]["gender"], "male");

  const json::Value italian = json::to_sorted(voice_voices_list(*runtime, {Lang::It}).value());
  // The count is pinned to the size of the built-in table, so a row added there or removed changes
  // this number.
  ASSERT_EQ(italian.size(), 23U) << "no Italian voice in the catalogue: the whole built-in table";
  bool natives_done = false;
  std::size_t natives = 0;
  for (const json::Value& voice : italian) {
    // Every row carries the asked language, even a voice whose native language in the table is
    // another one.
    EXPECT_EQ(voice["lang"], "it");
    const std::string name = voice["source"]["pack_voice"];
    const auto& table = voice_core::builtin_voice_table();
    const auto row = std::ranges::find(table, name, &voice_core::BuiltinVoiceRow::name);
    ASSERT_NE(row, table.end()) << name;
    const bool native = row->native == Lang::It;
    // Latches at the first voice that is not native, so a native one after it fails the next
    // check: it, it, es passes, while it, es, it fails on the third.
    if (!native) natives_done = true;
    EXPECT_FALSE(native && natives_done) << "native voices come first: " << name;
    natives += native ? 1 : 0;
  }
  // Without this, a list holding no native voice at all would pass the order check.
  EXPECT_GT(natives, 0U);
}

TEST_F(VoiceChoice, PackVoiceNamesAreShownInWords) {
  std::string catalog = voice_runtime::fakes::runtime_catalog();
  // The quotes are part of each search text, so "luis" cannot match inside "builtin:es:luis". Each
  // pass replaces the first match only, and if the fixture catalogue no longer holds the text,
  // replace throws on npos rather than leaving the catalogue unchanged.
  for (const std::string from : {"\"builtin:es:luis\"", "\"luis\""}) {
    const std::string to = from == "\"luis\"" ? "\"some_voice_name\"" : "\"builtin:es:some_voice_name\"";
    catalog.replace(catalog.find(from), from.size(), to);
  }
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // the runtime starts.
  std::ofstream(data_dir() / "catalog.json") << catalog;
  RuntimeHandle runtime = start();
  const json::Value listed = json::to_sorted(voice_voices_list(*runtime, {Lang::Es}).value());
  ASSERT_EQ(listed.size(), 2U);
  // The shown name turns underscores into spaces and capitalises each word, while the id keeps the
  // raw pack name.
  EXPECT_EQ(listed[1]["name"], "Some Voice Name");
  EXPECT_EQ(listed[1]["id"], "builtin:es:some_voice_name");
}

TEST_F(VoiceChoice, OnlyBuiltInVoicesOfTheAskedLanguageAndNothingWrittenBeforeTheyResolve) {
  start();
  ASSERT_TRUE(voice_presets_list(service()).has_value());
  // Taken after the start and the first listing, so whatever those two write is already in the
  // snapshot and a later difference comes from voice_set_active.
  const std::string presets_before = read_file(data_dir() / "presets.json");
  struct Case {
    std::string id;
    VoiceError error;
  };
  // The cases follow the stages of the check. The first three are not well-formed built-in ids (xx
  // is no known language), the fourth is well formed but belongs to another language than the
  // asked es, and the last has the right language but names no existing voice.
  const std::vector<Case> cases = {
      {"builtin:xx:ana", VoiceError(Code::InvalidInput, "solo voces integradas")},
      {"builtin:es:", VoiceError(Code::InvalidInput, "solo voces integradas")},
      {"mi-voz-clonada", VoiceError(Code::InvalidInput, "solo voces integradas")},
      {"builtin:en:ana", VoiceError(Code::InvalidInput, "la voz builtin:en:ana no es del idioma es")},
      {"builtin:es:nadie", VoiceError(Code::InvalidInput, "voz desconocida: builtin:es:nadie")},
  };
  for (const Case& c : cases) {
    auto outcome = voice_set_active(service(), {Lang::Es, c.id});
    ASSERT_FALSE(outcome.has_value()) << c.id;
    EXPECT_EQ(outcome.error(), c.error) << c.id;
    EXPECT_FALSE(std::filesystem::exists(active_file())) << c.id;
    EXPECT_TRUE(service().settings().voices.active.empty()) << c.id;
    EXPECT_EQ(read_file(data_dir() / "presets.json"), presets_before) << c.id;
  }
  EXPECT_EQ(ui_->count("voice://presets"), 0U);
}

TEST_F(VoiceChoice, ChoosingAndClearingTheActiveVoiceMovesThePresetInForce) {
  RuntimeHandle runtime = start();
  const auto listed = voice_presets_list(service());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->active, "default") << "the migrated preset is in force";

  auto chosen = voice_set_active(service(), {Lang::Es, "builtin:es:luis"});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().display();
  EXPECT_EQ(chosen->voices.active.at(Lang::Es), "builtin:es:luis");
  // Read back from disk, so the choice is shown to be stored and not just held in the service's
  // memory.
  EXPECT_EQ(voice_runtime::load_active_voices(data_dir() / "voices").value().at(Lang::Es), "builtin:es:luis");
  // The running reader's preset follows at once, without a restart.
  EXPECT_EQ(voice_runtime::current_preset(*runtime->slots()).value().voice, "builtin:es:luis");
  EXPECT_EQ(ui_->count("voice://presets"), 1U);

  auto cleared = voice_set_active(service(), {Lang::Es, ""});
  ASSERT_TRUE(cleared.has_value()) << cleared.error().display();
  // Clearing removes the language's entry from the returned settings, the service and the file,
  // rather than leaving a blank value under it.
  EXPECT_FALSE(cleared->voices.active.contains(Lang::Es));
  EXPECT_FALSE(service().settings().voices.active.contains(Lang::Es));
  EXPECT_FALSE(voice_runtime::load_active_voices(data_dir() / "voices").value().contains(Lang::Es));
  EXPECT_EQ(voice_runtime::current_preset(*runtime->slots()).value().voice, "builtin:es:ana")
      << "the default voice of the stored gender";
  // The count is cumulative: one event for choosing and one for clearing.
  EXPECT_EQ(ui_->count("voice://presets"), 2U);
}

TEST_F(VoiceChoice, TheVoicePreviewSpeaksWithTheStoredChoices) {
  VoicePrefs prefs = VoicePrefs::defaults();
  start(prefs);
  prefs.volume = 1.5F;
  prefs.voices.active[Lang::Es] = "builtin:es:luis";
  // The runtime was started with the defaults, so the voice and volume set here can reach the
  // preview only through the service's current settings. They are also stored directly because
  // start() would pass them through VoicePrefs::normalize first.
  service().replace_settings(prefs);

  const std::string sentence = voice_preview_text({Lang::Es, std::nullopt, std::nullopt}).value();
  EXPECT_EQ(sentence, "¡Hola! Así suena esta voz.");
  auto stats = voice_preview(service(), {Lang::Es, std::nullopt, std::nullopt}, sentence);
  ASSERT_TRUE(stats.has_value()) << stats.error().display();
  // One entry equal to the sentence means the engine got it whole and unaltered, and that nothing
  // else was synthesised since the fixture was built.
  EXPECT_EQ(texts(), std::vector<std::string>{sentence});
  ASSERT_EQ(previews_.opened.size(), 1U);
  EXPECT_FLOAT_EQ(previews_.opened[0].second, 1.0F) << "a stored volume of 1.5 plays at 1";

  // A voice named in the request takes precedence over the stored one, and an unknown name is an
  // error, not a fall back to the stored luis.
  auto unknown = voice_preview(service(), {Lang::Es, std::nullopt, "builtin:es:nadie"}, "hola");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), VoiceError(Code::InvalidInput, "voz desconocida: builtin:es:nadie"));
  EXPECT_EQ(voice_preview_text({Lang::Es, std::string(301, 'a'), std::nullopt}).error(),
            VoiceError(Code::InvalidInput, "texto vacío o demasiado largo"));
}

// The moderation preview.

class ModerationPreview : public testing::CommandFixture {};

TEST_F(ModerationPreview, TheTextIsCheckedFirst) {
  // Text made only of spaces counts as empty.
  EXPECT_EQ(voice_moderation_preview(service(), {"   ", std::nullopt}).error(),
            VoiceError(Code::InvalidInput, "texto vacío o demasiado largo"));
  EXPECT_TRUE(voice_moderation_preview(service(), {std::string(300, 'a'), std::nullopt}).has_value())
      << "300 characters pass, with no runtime at all";
}

TEST_F(ModerationPreview, ReportSpamAndSpokenText) {
  voice_chat::Wire settings;
  settings.default_lang = Lang::Es;
  settings.moderation.custom_words = {{"patata", voice_chat::Severity::Strong}};
  settings.spam.max_raw_chars = 10;
  struct Case {
    std::string text;
    std::string action;
    std::size_t hits;
    // JSON null stands for no spam verdict.
    json::Value spam;
    bool spoken;
  };
  // Moderation and spam are judged separately, and either can silence a message: a "skip" action
  // leaves nothing to speak, and so does a spam verdict on a text whose action is "read". A "beep"
  // is still spoken.
  const std::vector<Case> cases = {
      {"hola a todos", "read", 0, nullptr, true},
      {"que mierda de juego", "beep", 1, nullptr, true},
      {"una patata enorme", "skip", 1, nullptr, false},
      {"el gato come pescado fresco cada martes", "read", 0, nullptr, true},
      {"el gato come pescado fresco cada martes por la tarde", "read", 0, "long", false},
  };
  for (const Case& c : cases) {
    const json::Value preview = json::to_sorted(moderation_preview(c.text, std::nullopt, settings));
    EXPECT_EQ(preview["report"]["action"], c.action) << c.text;
    EXPECT_EQ(preview["report"]["hits"].size(), c.hits) << c.text;
    EXPECT_FALSE(preview["report"]["tokens"].empty()) << c.text;
    EXPECT_EQ(preview["spam"], c.spam) << c.text;
    EXPECT_EQ(!preview["spoken"].get<std::string>().empty(), c.spoken) << c.text;
  }
  const json::OrderedValue skipped = moderation_preview("una patata enorme", std::nullopt, settings);
  EXPECT_EQ(json::to_text(skipped["report"]["hits"][0]),
            R"({"text":"patata","word":"patata","severity":"strong","category":"custom","action":"skip"})");
  // The prefix is exactly 20 characters long and pins "report" as the first key and "tokens" as
  // the first inside it.
  EXPECT_EQ(json::to_text(skipped).substr(0, 20), R"({"report":{"tokens":)");
  for (const std::string message : {"hola hola", "compra ya en mi tienda"}) {
    const json::Value spam = json::to_sorted(moderation_preview(message, std::nullopt, settings))["spam"];
    // Rules out just these three verdicts; null or another verdict passes, so the test does not
    // fix which one a message gets.
    EXPECT_TRUE(spam.is_null() || (spam != "flood" && spam != "copypasta" && spam != "muted")) << message;
  }
}

TEST_F(ModerationPreview, ThePresetInForceSetsTheLanguage) {
  RuntimeHandle runtime = start();
  voice_runtime::VoicePreset portuguese = voice_runtime::new_preset("pt", Lang::Pt, "builtin:pt:x");
  // Set straight on the runtime, so the Portuguese default below has to come from the preset in
  // force and not from the stored settings.
  runtime->make_preset_current(portuguese);
  const voice_chat::Wire settings = preview_reader_settings(service());
  EXPECT_EQ(settings.default_lang, Lang::Pt);
  // The sentence is Spanish in both calls, so the word spoken for the digit shows which language
  // was used: "dois" from the preset here, "dos" below, where the language given in the request
  // wins.
  const json::Value preview = json::to_sorted(voice_moderation_preview(service(), {"tengo 2 gatos", std::nullopt}).value());
  EXPECT_NE(preview["spoken"].get<std::string>().find("dois"), std::string::npos) << preview["spoken"];
  const json::Value spanish = json::to_sorted(voice_moderation_preview(service(), {"tengo 2 gatos", Lang::Es}).value());
  EXPECT_NE(spanish["spoken"].get<std::string>().find("dos"), std::string::npos) << spanish["spoken"];
}

TEST(VoiceTestText, OneMillisecondOneLine) {
  for (Lang lang : voice_core::kAllLangs) {
    EXPECT_EQ(voice_test_text({lang}, 1'700'000'000'123), voice_test_text({lang}, 1'700'000'000'123));
    EXPECT_FALSE(voice_test_text({lang}, 1'700'000'000'123).empty());
  }
  std::set<std::string> lines;
  // The set drops repeats, so 50 consecutive milliseconds must give at least 6 distinct lines. The
  // times are fixed and one time gives one line, so the count does not vary between runs.
  for (std::uint64_t ms = 0; ms < 50; ++ms) lines.insert(voice_test_text({Lang::Es}, 1'700'000'000'000 + ms));
  EXPECT_GT(lines.size(), 5U) << "different milliseconds usually differ";
}

}  // namespace
}  // namespace voice_choice_test
}  // namespace qv::app::voice
