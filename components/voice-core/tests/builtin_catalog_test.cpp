// qv/voice_core/builtin_catalog_test.cpp - the built-in tables and the catalogue assembled from them.
#include "qv/voice_core/builtin_catalog.hpp"

#include <gtest/gtest.h>

#include "qv/voice_core/deployment.hpp"

#include <set>
#include <string>

namespace qv::voice_core {
namespace builtin_catalog_test {
namespace {

// Checks the built-in file and voice tables and the catalogue built from them. find_voice is a
// linear search that returns a pointer into the catalogue, or null, so its result is asserted
// before it is followed. Counts, row positions and id patterns are fixed here, which means a
// change to the tables has to be matched in several tests.
const CatalogVoice* find_voice(const Catalog& catalog, std::string_view id) {
  for (const CatalogVoice& voice : catalog.voices) {
    if (voice.id == id) return &voice;
  }
  return nullptr;
}

TEST(BuiltinCatalogTest, ShapeOfTheAssembledCatalogue) {
  const Catalog& catalog = build_builtin_catalog();
  EXPECT_EQ(catalog.catalog_version, "builtin-2026.10.14.2");
  EXPECT_EQ(catalog.schema, 1U);
  EXPECT_FALSE(catalog.min_agent_version);
  // 35 is 7 x 5: for each language three models, one per quality, and two voice files. The 161
  // voices on the next line are 7 times the 23 table rows.
  EXPECT_EQ(catalog.models.size(), 35U);
  EXPECT_EQ(catalog.voices.size(), 161U);
  // Compares addresses: repeated calls have to hand out one shared catalogue, not a fresh copy.
  EXPECT_EQ(&catalog, &build_builtin_catalog());

  for (const CatalogModel& model : catalog.models) {
    EXPECT_TRUE(model.kind == ModelKind::TtsModel || model.kind == ModelKind::TtsVoices) << model.file.id;
    // Ties the id to the language tag: es.fast.model must carry lang es.
    EXPECT_EQ(model.file.id.substr(0, 2), model.lang);
  }
  ASSERT_EQ(catalog.asr.size(), 2U);
  EXPECT_EQ(catalog.asr[0].file.id, "asr.base");
  EXPECT_TRUE(catalog.asr[0].is_default);
  EXPECT_EQ(catalog.asr[1].file.id, "asr.small");
  EXPECT_FALSE(catalog.asr[1].is_default);
  ASSERT_EQ(catalog.dsp.size(), 2U);
  EXPECT_EQ(catalog.dsp[0].file.id, "dsp.denoise.dfn3");
  EXPECT_EQ(catalog.dsp[0].kind, DspKind::Denoiser);
  EXPECT_EQ(catalog.dsp[1].file.id, "dsp.speaker.campplus");
  EXPECT_TRUE(catalog.dsp[0].is_default && catalog.dsp[1].is_default);

  std::set<std::string> ids;
  // The set drops duplicates, so a size equal to the voice count proves the ids unique.
  for (const CatalogVoice& voice : catalog.voices) ids.insert(voice.id);
  EXPECT_EQ(ids.size(), 161U);
}

TEST(BuiltinCatalogTest, PacksPerLanguageInFastSmallHighOrder) {
  const Catalog& catalog = build_builtin_catalog();
  ASSERT_EQ(catalog.languages.size(), kLangCount);
  for (const Lang lang : kAllLangs) {
    const CatalogLanguage* language = catalog.language(lang);
    ASSERT_NE(language, nullptr);
    const std::string code(lang_code(lang));
    EXPECT_EQ(language->name, lang_native_name(lang));
    EXPECT_TRUE(language->enabled);
    ASSERT_EQ(language->packs.size(), 3U) << code;
    // Fast and Small share the std voices file while High has its own, so three packs refer to
    // five distinct files.
    EXPECT_EQ(language->packs[0], (CatalogPack{Quality::Fast, code + ".fast.model", code + ".std.voices"}));
    EXPECT_EQ(language->packs[1], (CatalogPack{Quality::Small, code + ".small.model", code + ".std.voices"}));
    EXPECT_EQ(language->packs[2], (CatalogPack{Quality::High, code + ".high.model", code + ".high.voices"}));
    for (const CatalogPack& pack : language->packs) {
      EXPECT_NE(catalog.find_file(pack.model), nullptr);
      EXPECT_NE(catalog.find_file(pack.voices), nullptr);
    }
  }
}

TEST(BuiltinCatalogTest, FileNamesAndAddresses) {
  EXPECT_EQ(model_file_name(Lang::En, Quality::Fast).model_file, "qvtts-english_2026-09-Q8_0.gguf");
  EXPECT_EQ(model_file_name(Lang::Es, Quality::Small).model_file, "qvtts-spanish-Q4_K_M.gguf");
  EXPECT_EQ(model_file_name(Lang::Nl, Quality::High).voices_file, "qvtts-dutch_24l-voices.gguf");
  // 37 matches the 35 speech models plus the two recognition entries of the catalogue. Here
  // asr.small comes before asr.base, the reverse of the catalogue's asr list.
  EXPECT_EQ(builtin_files().size(), 37U);
  EXPECT_EQ(builtin_files()[35].id, "asr.small");
  EXPECT_EQ(builtin_files()[36].id, "asr.base");

  const BuiltinFile* row = builtin_model_by_file("qvtts-spanish-Q8_0.gguf");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->id, "es.fast.model");
  // Lookup is by exact case: the same name with an upper-case stem finds nothing.
  EXPECT_EQ(builtin_model_by_file("QVTTS-spanish-Q8_0.gguf"), nullptr);
  EXPECT_EQ(builtin_model_by_file("DeepFilterNet3_onnx.tar.gz"), nullptr);  // processing part

  const CatalogFile entry = hub_file_url(*row);
  EXPECT_TRUE(entry.url.starts_with("https://" + std::string(deployment().hub_host) + "/"));
  // The address carries the row's own revision, so it stays tied to that revision of the file.
  EXPECT_TRUE(entry.url.ends_with("/resolve/" + row->revision + "/qvtts-spanish-Q8_0.gguf")) << entry.url;
  EXPECT_EQ(entry.sha256, row->sha256);
  EXPECT_EQ(entry.size, row->size);
  EXPECT_EQ(entry.license, "CC-BY-4.0");
  EXPECT_FALSE(builtin_model_entry(builtin_files()[36]));  // recognition row
}

TEST(BuiltinCatalogTest, VoiceOrderNativeFirst) {
  const auto names = [](Lang lang) {
    std::vector<std::string> out;
    for (const BuiltinVoiceRow* row : builtin_voice_order(lang)) out.push_back(row->name);
    return out;
  };
  std::vector<std::string> table;
  for (const BuiltinVoiceRow& row : builtin_voice_table()) table.push_back(row.name);
  ASSERT_EQ(table.size(), 23U);
  EXPECT_EQ(names(Lang::En), table);
  const std::vector<std::string> italian = names(Lang::It);
  EXPECT_EQ(italian.front(), "giovanni");
  std::vector<std::string> rest = table;
  // giovanni sits at index 1 of the table. Removing it there and skipping the first Italian entry
  // leaves two lists that must match, which shows that the native voice moves to the front and the
  // rest keep table order.
  rest.erase(rest.begin() + 1);
  EXPECT_EQ(std::vector<std::string>(italian.begin() + 1, italian.end()), rest);

  const std::vector<VoiceProfile> profiles = builtin_voices(Lang::It);
  ASSERT_EQ(profiles.size(), 23U);
  EXPECT_EQ(profiles[0].id, "builtin:it:giovanni");
  EXPECT_EQ(profiles[0].name, "Giovanni");
  EXPECT_EQ(profiles[0].gender, Gender::Male);
  EXPECT_EQ(profiles[0].source, VoiceSource(BuiltinSource{"giovanni"}));
  // A built-in id contains colons, which validate accepts for this kind; a cloned profile with the
  // same id would be refused.
  EXPECT_TRUE(profiles[0].validate());
}

TEST(BuiltinCatalogTest, NativeAndDefaultFlags) {
  const Catalog& catalog = build_builtin_catalog();
  struct Case {
    std::string_view id;
    bool native;
    bool is_default;
  };
  // The two flags are independent: hugo is a default for Spanish without being native, and lola is
  // both for Spanish but neither for Italian.
  for (const Case& c : {Case{"builtin:es:lola", true, true}, Case{"builtin:es:hugo", false, true},
                        Case{"builtin:it:lola", false, false}, Case{"builtin:it:giovanni", true, true},
                        Case{"builtin:en:george", false, true}, Case{"builtin:nl:daan", true, true}}) {
    const CatalogVoice* voice = find_voice(catalog, c.id);
    ASSERT_NE(voice, nullptr) << c.id;
    EXPECT_EQ(voice->native, c.native) << c.id;
    EXPECT_EQ(voice->is_default, c.is_default) << c.id;
  }
  // Exactly one default of each gender per language.
  for (const Lang lang : kAllLangs) {
    // Both counters start afresh for each language; a gender other than Male is counted as female.
    int female = 0;
    int male = 0;
    for (const CatalogVoice& voice : catalog.voices) {
      if (!voice.is_lang(lang) || !voice.is_default) continue;
      (voice.gender == Gender::Male ? male : female) += 1;
    }
    EXPECT_EQ(female, 1) << lang_code(lang);
    EXPECT_EQ(male, 1) << lang_code(lang);
  }
}

TEST(BuiltinCatalogTest, DefaultVoicesAndCredits) {
  // The second argument selects the male voice when true: for Fr, true gives hugo and false gives
  // estelle.
  EXPECT_EQ(default_voice(Lang::Fr, true).name, "hugo");
  EXPECT_EQ(default_voice(Lang::Fr, false).name, "estelle");
  EXPECT_EQ(default_voice(Lang::En, true).name, "george");
  // Compares with a table position, so inserting a row before index 17 shifts this expectation, as
  // one before 21 shifts the next.
  EXPECT_EQ(default_voice(Lang::En, false).name, builtin_voice_table()[17].name);
  EXPECT_EQ(default_voice(Lang::De, true).name, builtin_voice_table()[21].name);
  EXPECT_EQ(builtin_voice_credit("nobody"), nullptr);
  const BuiltinVoiceRow* daan = builtin_voice_credit("daan");
  ASSERT_NE(daan, nullptr);
  EXPECT_EQ(daan->licence, VoiceLicence::CcBy40);
  EXPECT_EQ(daan->native, Lang::Nl);
}

}  // namespace
}  // namespace builtin_catalog_test
}  // namespace qv::voice_core
