// tests/credits_test.cpp - the catalogue's credits and the embedded notices.
#include "voice/credits.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "voice/commands/credits.hpp"

namespace qv::app::voice {
namespace credits_test {
namespace {

using voice_core::CatalogVoice;
using voice_core::Gender;
using voice_core::VoiceLicence;

// The id and the source URL are both built from pack and language, for example leo-es, so a merged
// row shows which of its entries the URL was taken from.
CatalogVoice voice(std::string pack, std::string lang, bool native, VoiceLicence licence, std::string attribution) {
  CatalogVoice entry;
  entry.id = pack + "-" + lang;
  entry.pack_voice = std::move(pack);
  entry.lang = std::move(lang);
  entry.native = native;
  entry.license = licence;
  entry.gender = Gender::Male;
  entry.attribution = std::move(attribution);
  entry.source_url = "https://voices.example/" + entry.id;
  return entry;
}

TEST(VoiceCredits, VoicesAreMergedByPackNameAndModelsKeptInListOrder) {
  voice_core::Catalog catalog;
  // The two leo entries disagree on licence, attribution and native flag, which makes visible what
  // the merge takes from which entry.
  catalog.voices = {voice("leo", "es", false, VoiceLicence::CcBy40, "Leo A."),
                    voice("leo", "pt", true, VoiceLicence::Cc0, "other"), voice("ana", "en", false, VoiceLicence::Cc0, "")};
  voice_core::CatalogModel model;
  model.file = {"es.fast.model", "es-fast.gguf", "https://cdn/es-fast.gguf", std::string(64, 'a'), 10, "apache-2.0", "X"};
  catalog.models = {model, model};
  voice_core::CatalogAsr asr;
  asr.file.id = "asr.base";
  catalog.asr = {asr};

  const json::OrderedValue credits = build_voice_credits(catalog);
  std::vector<std::string> keys;
  for (const auto& [key, value] : credits.items()) keys.push_back(key);
  // The order of the keys is part of the check, which is why the credits are an OrderedValue and
  // not a plain json::Value.
  EXPECT_EQ(keys, (std::vector<std::string>{"models", "voices", "native", "notices", "data", "data_notices"}));

  ASSERT_EQ(credits["voices"].size(), 2U);
  // Three entries become two rows. For leo the licence, attribution and URL come from the first
  // entry, leo-es, while native comes from the entry flagged as native, which is pt. The second
  // entry's CC0 licence and its attribution are dropped.
  EXPECT_EQ(json::to_text(credits["voices"][0]),
            R"({"name":"leo","gender":"male","native":"pt","license":"cc_by_4_0","attribution":"Leo A.",)"
            R"("source_url":"https://voices.example/leo-es","license_spdx":"CC-BY-4.0","requires_attribution":true})");
  // The only ana entry is not flagged as native, so the key is there with null.
  EXPECT_TRUE(credits["voices"][1]["native"].is_null());
  EXPECT_EQ(credits["voices"][1]["license_spdx"], "CC0-1.0");
  EXPECT_EQ(credits["voices"][1]["requires_attribution"], false);

  // Models are not merged as voices are: the same model listed twice gives two rows, and the
  // speech recognition file follows them, 2 + 1 = 3.
  ASSERT_EQ(credits["models"].size(), 3U) << "duplicates stay";
  EXPECT_EQ(json::to_text(credits["models"][0]),
            R"({"id":"es.fast.model","file":"es-fast.gguf","license":"apache-2.0","attribution":"X","source_url":"https://cdn/es-fast.gguf"})");
  EXPECT_EQ(credits["models"][2]["id"], "asr.base");
}

TEST(VoiceCredits, TheNoticesAreTheFourDocumentsInOrder) {
  // An empty catalogue still yields the notices, since they are embedded and don't depend on what
  // is installed.
  const json::OrderedValue credits = build_voice_credits(voice_core::Catalog{});
  EXPECT_TRUE(credits["models"].empty());
  EXPECT_EQ(credits["native"].size(), native_notices().size());
  EXPECT_EQ(credits["data"].size(), data_notices().size());
  const std::string notices = credits["notices"];
  const auto native = notices.find("# Avisos de terceros del código nativo de la voz\n");
  // The search text starts with a blank line, so it also checks that the documents are kept apart
  // when joined.
  const auto dsp = notices.find("\n\n# Avisos de terceros de `voice-dsp`\n");
  const auto audio = notices.find("\n\n# Avisos de terceros de `voice-audio`\n");
  EXPECT_EQ(native, 0U);
  EXPECT_LT(native, dsp);
  // find() returns the largest size_t when nothing matches, so a missing audio heading would pass
  // the comparison below. Asserting it first closes that gap, and a missing dsp heading then fails
  // because it would compare as greater.
  ASSERT_NE(audio, std::string::npos);
  EXPECT_LT(dsp, audio);
  EXPECT_NE(notices.find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos) << "full licence texts";
  const std::string data = credits["data_notices"];
  EXPECT_TRUE(data.starts_with("# Avisos de terceros de los datos del lector de chat\n"));
  // Ties the table to the text: a row added to data_notices() without its own heading in the
  // document fails here.
  for (const NoticeEntry& row : data_notices()) {
    EXPECT_NE(data.find("## " + std::string(row.name)), std::string::npos) << row.name;
  }
}

class VoiceCreditsCommand : public test::CommandFixture {};

TEST_F(VoiceCreditsCommand, AnswersFromTheStoredCatalogueWhileNoRuntimeRuns) {
  // Installing a failed start leaves the service without a runtime, so the command has to find the
  // catalogue in the data folder by itself.
  ASSERT_FALSE(service_->install(std::unexpected(voice_core::VoiceError(voice_core::Code::EngineInit, "no audio")))
                   .has_value());
  const auto without_runtime = run(voice_credits(runtime_, service_));
  ASSERT_TRUE(without_runtime.has_value()) << without_runtime.error().code;
  EXPECT_FALSE((*without_runtime)["models"].empty());
  EXPECT_FALSE((*without_runtime)["notices"].get<std::string>().empty());

  // The second answer comes with a runtime in place. Equal text means the screen doesn't change
  // when the runtime comes up.
  start();
  const auto with_runtime = run(voice_credits(runtime_, service_));
  ASSERT_TRUE(with_runtime.has_value());
  EXPECT_EQ(json::to_text(*without_runtime), json::to_text(*with_runtime)) << "the same catalogue in force";
}

TEST_F(VoiceCreditsCommand, WithoutAStoredCatalogueTheBuiltInOneIsShown) {
  // The file goes away after the fixture has built its service, so the command must notice at the
  // time of the call that there is no stored catalogue.
  std::filesystem::remove(data_dir() / "catalog.json");
  const auto credits = run(voice_credits(runtime_, service_));
  ASSERT_TRUE(credits.has_value());
  EXPECT_EQ(json::to_text(*credits), json::to_text(build_voice_credits(*voice_runtime::builtin_catalog())));
}

}  // namespace
}  // namespace credits_test
}  // namespace qv::app::voice
