// Tests of the catalogue compiled into the agent.
#include "qv/i18n/translate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qv::i18n {
namespace translate_test {
namespace {

// Checks the real catalogue compiled into the program through the public free functions, so a
// changed locale text can fail these tests. They cover the table's size and order, the texts
// listed below in Spanish and English, their presence in each language, and the fallback rules.
// The order of this array and the next is part of the test, because table positions are computed
// from them.
constexpr std::array<const char*, 10> kLanguages = {"es", "en", "pt", "fr", "de", "it", "ca", "ja", "ru", "zh"};
constexpr std::array<const char*, 9> kNamespaces = {"common",  "errors", "auth",  "agent",  "metrics",
                                                    "account", "games",  "rules", "harness"};

struct BackEndText {
  const char* key;
  const char* es;
  const char* en;
};

// The texts the back end shows itself: tray, window title and native file dialogs.
constexpr std::array<BackEndText, 13> kBackEndTexts = {{
    {"agent:tray.tooltip", "Quorvane", "Quorvane"},
    {"agent:tray.open", "Abrir", "Open"},
    {"agent:tray.quit", "Salir", "Quit"},
    {"agent:shell.window_title", "Quorvane · Agente", "Quorvane · Agent"},
    {"agent:live_profiles.sound.pick_title", "Elegir un sonido", "Choose a sound"},
    {"agent:live_profiles.sound.filter", "Sonidos (WAV, MP3, OGG)", "Sounds (WAV, MP3, OGG)"},
    {"agent:live_profiles.files.import_title", "Importar perfil de live", "Import live profile"},
    {"agent:live_profiles.files.export_title", "Exportar perfil de live", "Export live profile"},
    {"agent:live_profiles.files.filter", "Perfil de live de Quorvane", "Quorvane live profile"},
    {"games:kit.fivem.choose", "Elige la carpeta resources de tu servidor FiveM.",
     "Choose the resources folder of your FiveM server."},
    {"games:kit.actions.choose_folder", "Elegir carpeta", "Choose folder"},
    {"metrics:export.dialog.title", "Guardar el CSV de métricas", "Save the metrics CSV"},
    {"metrics:export.dialog.filter", "Archivo CSV", "CSV file"},
}};

TEST(EmbeddedCatalog, HoldsTenLanguagesOfNineNamespacesInTableOrder) {
  const auto documents = embedded_documents();
  ASSERT_EQ(documents.size(), kLanguages.size() * kNamespaces.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    // Nine namespaces per language make 90 rows. Row 13, for example, is language 13 / 9 = 1,
    // "en", and namespace 13 % 9 = 4, "metrics".
    EXPECT_EQ(documents[i].lang, kLanguages[i / kNamespaces.size()]) << i;
    EXPECT_EQ(documents[i].ns, kNamespaces[i % kNamespaces.size()]) << i;
  }
  const Catalog& catalog = embedded_catalog();
  EXPECT_EQ(catalog.fallback(), "es");
  ASSERT_EQ(catalog.languages().size(), kLanguages.size());
  for (std::size_t i = 0; i < kLanguages.size(); ++i) EXPECT_EQ(catalog.languages()[i].code, kLanguages[i]);
  // The code and the locale may differ: lookups use "pt", while "pt-BR" is only the `intl_locale`.
  EXPECT_EQ(catalog.languages()[2], (LanguageInfo{"pt", "Português", "pt-BR", PluralFamily::One01ManyOther, "ltr"}));
  EXPECT_EQ(catalog.languages()[9], (LanguageInfo{"zh", "简体中文", "zh-CN", PluralFamily::Other, "ltr"}));
}

TEST(EmbeddedCatalog, BackEndTextsInSpanishAndEnglish) {
  for (const BackEndText& text : kBackEndTexts) {
    EXPECT_EQ(translate("es", text.key), text.es) << text.key;
    EXPECT_EQ(translate("en", text.key), text.en) << text.key;
  }
}

TEST(EmbeddedCatalog, EveryLanguageCarriesTheBackEndTextsItself) {
  const Catalog& catalog = embedded_catalog();
  for (const char* lang : kLanguages) {
    for (const BackEndText& text : kBackEndTexts) {
      // Uses find and not translate, because translate would fall back to the Spanish text and
      // hide a key that a language lacks.
      const auto found = catalog.find(lang, text.key);
      ASSERT_TRUE(found.has_value()) << lang << " " << text.key;
      EXPECT_FALSE(found->empty()) << lang << " " << text.key;
    }
  }
  EXPECT_EQ(translate("de", "agent:tray.quit"), "Beenden");
  EXPECT_EQ(translate("ja", "agent:tray.open"), "開く");
}

TEST(EmbeddedCatalog, LookupEdgeCases) {
  // An empty language goes straight to the fallback, Spanish.
  EXPECT_EQ(translate("", "agent:tray.quit"), "Salir");
  // English has only the `_one` and `_other` forms, so asking for `_many` reaches the Spanish
  // text. Without variables its placeholder stays as written.
  EXPECT_EQ(translate("en", "games:list.card.actions_many"), "{{value}} de acciones");
  EXPECT_EQ(translate("en", "games:list.card.actions_one"), "{{value}} action");
  EXPECT_EQ(translate("en", "tray.quit"), "common:tray.quit");
  EXPECT_EQ(translate("es", "common:app.version"), "Versión {{version}}");
  EXPECT_EQ(translate("es", "common:app.version", {{"version", "0.1.44153"}}), "Versión 0.1.44153");
  // With no namespace the key is read as `common:app.version`, and the variable is filled in the
  // same way.
  EXPECT_EQ(translate("es", "app.version", {{"version", "2"}}), "Versión 2");
  EXPECT_EQ(translate("en", "errors:COMMON_INTERNAL"), "Something went wrong. Try again in a few minutes.");
}

TEST(EmbeddedCatalog, LanguageChainsAndKnownLanguages) {
  EXPECT_EQ(language_chain("es"), (std::vector<std::string>{"es"}));
  EXPECT_EQ(language_chain("ru"), (std::vector<std::string>{"ru", "es"}));
  EXPECT_EQ(language_chain("nl"), (std::vector<std::string>{"es"}));
  for (const char* lang : kLanguages) EXPECT_TRUE(is_known_language(lang)) << lang;
  EXPECT_FALSE(is_known_language("nl"));
  // "pt-BR" is the locale of "pt" and not a language code, so a caller holding a full locale must
  // reduce it to a listed code first.
  EXPECT_FALSE(is_known_language("pt-BR"));
}

TEST(EmbeddedCatalog, CatalogEntryServesAWholeNamespace) {
  const std::optional<std::string> harness = catalog_entry("en", "harness");
  ASSERT_TRUE(harness.has_value());
  // Only the opening is compared, so the namespace's content can grow without touching this line;
  // the next check looks for one known text inside it.
  EXPECT_TRUE(harness->starts_with(R"("harness":{)")) << *harness;
  EXPECT_NE(harness->find("Local API test harness"), std::string::npos);
  EXPECT_EQ(catalog_entry("en", "docs"), std::nullopt);
  // An unknown language gives nothing even though its language chain would be {"es"}: whole
  // namespaces are served for the exact language, and a caller wanting a fallback has to walk the
  // chain itself.
  EXPECT_EQ(catalog_entry("nl", "harness"), std::nullopt);
}

}  // namespace
}  // namespace translate_test
}  // namespace qv::i18n
