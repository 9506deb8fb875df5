// Tests of building a catalogue from a header and documents, and of its lookups.
#include "qv/i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::i18n {
namespace catalog_test {
namespace {

// Builds small catalogues from literal JSON and checks both sides of the contract: which error a
// bad header or document gives, and what lookups answer once the build succeeds. The lookup tests
// share one three-language catalogue from sample(), while the failure tests pass their own header
// or documents to Catalog::build. This header has no `namespaces` or `bundles`, and the build
// accepts it without them.
constexpr const char* kHeader = R"({
  "version": 1, "source": "es", "fallback": "es",
  "languages": [
    {"code": "es", "native_name": "Español", "intl_locale": "es", "plural_family": "one_many_other", "dir": "ltr"},
    {"code": "en", "native_name": "English", "intl_locale": "en", "plural_family": "one_other", "dir": "ltr"},
    {"code": "ru", "native_name": "Русский", "intl_locale": "ru", "plural_family": "east_slavic", "dir": "ltr"}
  ]})";

// Uneven on purpose of the lookups: Spanish, the fallback, has each key, English lacks `ok` and
// `actions_many`, and Russian has only `agent`. The gaps are what make the fallback cases below
// reachable. The spaces around the first document matter too, since the catalog_entry test expects
// them to be trimmed.
const std::vector<DocumentSource> kDocuments = {
    {"es", "common", R"( {"app": {"version": "Versión {{version}}"}, "ok": "Vale"} )"},
    {"es", "agent", R"({"tray": {"quit": "Salir"}})"},
    {"es", "games", R"({"list": {"card": {"actions_one": "{{value}} acción", "actions_many": "{{value}} de acciones",
                        "actions_other": "{{value}} acciones"}}})"},
    {"en", "common", R"({"app": {"version": "Version {{version}}"}})"},
    {"en", "agent", R"({"tray": {"quit": "Quit"}})"},
    {"en", "games", R"({"list": {"card": {"actions_one": "{{value}} action", "actions_other": "{{value}} actions"}}})"},
    {"ru", "agent", R"({"tray": {"quit": "Выйти"}})"},
};

Catalog sample() {
  auto catalog = Catalog::build(kHeader, kDocuments);
  EXPECT_TRUE(catalog.has_value()) << (catalog ? "" : catalog.error().display());
  return std::move(*catalog);
}

TEST(CatalogBuild, ReadsTheLanguagesOfTheHeader) {
  const Catalog catalog = sample();
  EXPECT_EQ(catalog.fallback(), "es");
  ASSERT_EQ(catalog.languages().size(), 3u);
  EXPECT_EQ(catalog.languages()[2], (LanguageInfo{"ru", "Русский", "ru", PluralFamily::EastSlavic, "ltr"}));
  EXPECT_TRUE(catalog.is_known_language("en"));
  // Codes are compared exactly, so a different letter case is an unknown language.
  EXPECT_FALSE(catalog.is_known_language("EN"));
  EXPECT_FALSE(catalog.is_known_language("pt"));
}

TEST(CatalogBuild, HeaderProblemsNameTheFirstBadKey) {
  struct Case {
    const char* header;
    const char* message;
  };
  // The rows pin the order in which an entry's keys are read. An entry with only `code` lacks four
  // texts, yet the error names `plural_family`; adding that moves the error on to `code`,
  // `native_name`, `intl_locale` and finally `dir`. The `dual` row has all its keys, so there the
  // error carries the unknown family name instead.
  const std::vector<Case> cases = {
      {R"({"languages": []})", "fallback"},
      {R"({"fallback": 1, "languages": []})", "fallback"},
      {R"({"fallback": "es"})", "languages"},
      {R"({"fallback": "es", "languages": {}})", "languages"},
      {R"({"fallback": "es", "languages": [{"code": "es"}]})", "plural_family"},
      {R"({"fallback": "es", "languages": [{"plural_family": "other"}]})", "code"},
      {R"({"fallback": "es", "languages": [{"plural_family": "other", "code": "es"}]})", "native_name"},
      {R"({"fallback": "es", "languages": [{"plural_family": "other", "code": "es", "native_name": "E"}]})",
       "intl_locale"},
      {R"({"fallback": "es", "languages": [{"plural_family": "dual", "code": "es", "native_name": "E",
           "intl_locale": "es", "dir": "ltr"}]})",
       "plural_family dual"},
      {R"({"fallback": "es", "languages": [{"plural_family": "other", "code": "es", "native_name": "E",
           "intl_locale": "es"}]})",
       "dir"},
  };
  for (const Case& c : cases) {
    auto catalog = Catalog::build(c.header, {});
    ASSERT_FALSE(catalog.has_value()) << c.header;
    EXPECT_EQ(catalog.error(), Error::config(c.message)) << c.header;
  }
  auto broken = Catalog::build("{", {});
  ASSERT_FALSE(broken.has_value());
  // The parser's wording is not pinned; the test asks only for a Config error with some message.
  EXPECT_EQ(broken.error().code, Error::Code::Config);
  EXPECT_FALSE(broken.error().message.empty());
}

TEST(CatalogBuild, DocumentProblemsNameLanguageNamespaceAndKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A message is the namespace, a colon and the dotted path to the bad value: the number in
  // {"tray": {"count": 3}} gives `agent:tray.count`. A document whose root is no object has no
  // path, so only the namespace is named. In the third row a good sibling comes first and must not
  // hide the bad array.
  const std::vector<Case> cases = {
      {R"(["tray"])", "agent: no es un objeto"},
      {R"({"tray": {"count": 3}})", "agent:tray.count: solo strings y objetos"},
      {R"({"tray": {"open": "Abrir", "items": ["a"]}})", "agent:tray.items: solo strings y objetos"},
      {R"({"quit": null})", "agent:quit: solo strings y objetos"},
  };
  for (const Case& c : cases) {
    // A single English document is enough to reach the content error, so none is needed here for
    // the fallback language.
    const std::vector<DocumentSource> documents = {{"en", "agent", c.text}};
    auto catalog = Catalog::build(kHeader, documents);
    ASSERT_FALSE(catalog.has_value()) << c.text;
    EXPECT_EQ(catalog.error(), Error::file("en", "agent", c.message)) << c.text;
  }
  const std::vector<DocumentSource> broken = {{"en", "agent", R"({"tray": )"}};
  auto catalog = Catalog::build(kHeader, broken);
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().code, Error::Code::File);
  EXPECT_EQ(catalog.error().lang, "en");
  EXPECT_EQ(catalog.error().ns, "agent");
}

TEST(CatalogBuild, ALaterTextForTheSameKeyWins) {
  // Covers two kinds of repetition. Within one object the second `quit` replaces the first, and a
  // second document for the same language and namespace is merged in: `tray.open` is added while
  // `tray.quit` survives.
  const std::vector<DocumentSource> documents = {
      {"es", "agent", R"({"tray": {"quit": "Salir", "quit": "Cerrar"}})"},
      {"es", "agent", R"({"tray": {"open": "Abrir"}})"},
  };
  auto catalog = Catalog::build(kHeader, documents);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->find("es", "agent:tray.quit"), "Cerrar");
  EXPECT_EQ(catalog->find("es", "agent:tray.open"), "Abrir");
}

TEST(CatalogLookup, LanguageChainFallsBackToTheFallbackLanguage) {
  const Catalog catalog = sample();
  EXPECT_EQ(catalog.language_chain("es"), (std::vector<std::string>{"es"}));
  EXPECT_EQ(catalog.language_chain("ru"), (std::vector<std::string>{"ru", "es"}));
  // An unknown or empty code adds no link of its own, leaving just the fallback; for "es" the
  // fallback is not listed twice.
  EXPECT_EQ(catalog.language_chain("nl"), (std::vector<std::string>{"es"}));
  EXPECT_EQ(catalog.language_chain(""), (std::vector<std::string>{"es"}));
}

TEST(CatalogLookup, TranslateFollowsTheChainAndAnswersTheKeyWhenMissing) {
  const Catalog catalog = sample();
  struct Case {
    const char* language;
    const char* key;
    const char* expected;
  };
  // A key without a namespace is looked up in `common`, and a miss answers the qualified key:
  // "tray.quit" comes back as "common:tray.quit". English has no `actions_many`, so the Spanish
  // text is used. The bare base `actions` is no text of its own, because translate does not choose
  // a plural form.
  const std::vector<Case> cases = {
      {"es", "agent:tray.quit", "Salir"},
      {"en", "agent:tray.quit", "Quit"},
      {"ru", "agent:tray.quit", "Выйти"},
      {"nl", "agent:tray.quit", "Salir"},
      {"en", "games:list.card.actions_many", "{{value}} de acciones"},
      {"ru", "common:app.version", "Versión {{version}}"},
      {"en", "ok", "Vale"},
      {"en", "tray.quit", "common:tray.quit"},
      {"en", "agent:tray.missing", "agent:tray.missing"},
      {"en", "games:list.card.actions", "games:list.card.actions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog.translate(c.language, c.key), c.expected) << c.language << " " << c.key;
  }
  EXPECT_EQ(catalog.translate("en", "common:app.version", {{"version", "0.1.44153"}}), "Version 0.1.44153");
}

TEST(CatalogLookup, CatalogEntryIsANamespaceMemberOfTrimmedText) {
  const Catalog catalog = sample();
  // The document's own text is returned behind its quoted namespace, with the outer spaces gone
  // but the inner spacing kept, so it can be placed as a member inside a JSON object.
  EXPECT_EQ(catalog.catalog_entry("es", "common"),
            R"("common":{"app": {"version": "Versión {{version}}"}, "ok": "Vale"})");
  // No fallback applies here: Spanish has `common`, but asking for Russian still gives nothing.
  EXPECT_EQ(catalog.catalog_entry("ru", "common"), std::nullopt);
  EXPECT_EQ(catalog.catalog_entry("en", "docs"), std::nullopt);
}

TEST(PluralFamily, NamesAndSuffixesMatch) {
  for (PluralFamily family : {PluralFamily::Other, PluralFamily::OneOther, PluralFamily::OneManyOther,
                              PluralFamily::One01ManyOther, PluralFamily::EastSlavic}) {
    EXPECT_EQ(plural_family_from_name(plural_family_name(family)), family);
    // `_other` is the last suffix in each of the families listed.
    EXPECT_EQ(plural_suffixes(family).back(), "_other");
  }
  EXPECT_EQ(plural_suffixes(PluralFamily::EastSlavic).size(), 4u);
  EXPECT_EQ(plural_family_from_name("One_Other"), std::nullopt);
}

}  // namespace
}  // namespace catalog_test
}  // namespace qv::i18n
