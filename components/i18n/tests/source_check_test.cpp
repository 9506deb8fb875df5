// Tests of the build-time check of the catalogue's sources.
#include "source_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qv::i18n::sources {
namespace source_check_test {
namespace {

namespace fs = std::filesystem;

// Writes a small, sound locales folder to disk, spoils one part of it per case and looks for the
// expected problem text. The fixture's problems() runs load, stray-file check and content check in
// the same order as the build tool. Other tests check the packed C++ output and run the same
// checks on the real locales. Spanish is the source language, so the English documents are
// compared with it.
constexpr const char* kHeader = R"({
  "version": 1, "source": "es", "fallback": "es",
  "languages": [
    {"code": "es", "native_name": "Español", "intl_locale": "es", "plural_family": "one_many_other", "dir": "ltr"},
    {"code": "en", "native_name": "English", "intl_locale": "en", "plural_family": "one_other", "dir": "ltr"}
  ],
  "namespaces": ["common", "agent"],
  "bundles": {"agent": ["common", "agent"]}
})";

// A sound pair of languages; each test spoils one document.
class SourceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-i18n-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds the
    // real folder name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    write("catalog.json", kHeader);
    write("es/common.json", R"({"app": {"version": "Versión {{version}}"}})");
    write("en/common.json", R"({"app": {"version": "Version {{version}}"}})");
    // Spanish needs three forms of `count` and English two, because their plural families differ.
    // That is still sound, as keys are compared by base and not by form.
    write("es/agent.json", R"({"tray": {"quit": "Salir"}, "count_one": "{{n}} vez", "count_many": "{{n}} de veces",
                              "count_other": "{{n}} veces"})");
    write("en/agent.json", R"({"tray": {"quit": "Quit"}, "count_one": "{{n}} time", "count_other": "{{n}} times"})");
  }
  void TearDown() override { fs::remove_all(root_); }
  // A fresh sound folder, for the next case of a table.
  void reset() {
    TearDown();
    SetUp();
  }

  void write(const std::string& name, const std::string& text) {
    // Creates the language folder when needed, which lets a test add a stray one. Opening the
    // stream truncates an existing file, so writing the same name again replaces the document.
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << text;
  }

  std::vector<std::string> problems() {
    auto sources = load_sources(root_);
    // A failed load leaves no sources to examine, so its problems are returned alone and the other
    // two checks do not run.
    if (!sources) return sources.error();
    std::vector<std::string> found = stray_files(root_, *sources);
    for (std::string& problem : check_sources(*sources)) found.push_back(std::move(problem));
    return found;
  }

  // Matches a part of any one problem, so a case may raise further problems without failing.
  static bool holds(const std::vector<std::string>& problems, const std::string& part) {
    return std::ranges::any_of(problems, [&](const std::string& p) { return p.find(part) != std::string::npos; });
  }

  fs::path root_;
};

TEST_F(SourceFolder, SoundSourcesPassAndPackInTableOrder) {
  EXPECT_EQ(problems(), std::vector<std::string>{});
  auto sources = load_sources(root_);
  ASSERT_TRUE(sources.has_value());
  ASSERT_EQ(sources->documents.size(), 4u);
  // Language is the outer order and bundle namespace the inner one: indexes 0 and 1 are Spanish
  // `common` and `agent`, and index 2 starts English.
  EXPECT_EQ(sources->documents[1].lang, "es");
  EXPECT_EQ(sources->documents[1].ns, "agent");
  EXPECT_EQ(sources->documents[2].lang, "en");
  EXPECT_EQ(sources->documents[2].ns, "common");
  auto source = generate_source(*sources);
  ASSERT_TRUE(source.has_value());
  // The space after each colon in the source file is gone, and 41 is the byte length of the
  // compact text: 18 up to the value, 21 for the quoted value and 2 closing braces.
  EXPECT_NE(source->find(
                R"({"en", "common", std::string_view(R"qvi18n({"app":{"version":"Version {{version}}"}})qvi18n", 41)})"),
            std::string::npos)
      << *source;
}

TEST_F(SourceFolder, TheShippedLocalesAreSound) {
  // Uses the folder named by a build-time macro rather than the fixture's temporary one, so an
  // unsound edit to the real locales fails here too.
  auto sources = load_sources(QV_I18N_LOCALES_DIR);
  ASSERT_TRUE(sources.has_value());
  EXPECT_EQ(stray_files(QV_I18N_LOCALES_DIR, *sources), std::vector<std::string>{});
  EXPECT_EQ(check_sources(*sources), std::vector<std::string>{});
}

TEST_F(SourceFolder, EachSpoiledDocumentIsReported) {
  struct Case {
    const char* file;
    const char* text;
    const char* problem;
  };
  // Forms are listed alphabetically in messages, hence {_many, _one, _other}. The truncated
  // document expects only the file prefix, which leaves the parser's wording free. In the last row
  // `count` is plain in English but counted in Spanish, which is a mismatch even though the base
  // key exists in both.
  const std::vector<Case> cases = {
      {"en/common.json", R"({"app": {}})", "en/common.json: missing key app.version"},
      {"en/common.json", R"({"app": {"version": "V", "extra": "x"}})", "key app.extra is not in the source language"},
      {"en/common.json", R"({"app": {"version": 1}})", "app.version: only strings and objects"},
      {"en/common.json", R"({"app": {"version": ["V"]}})", "app.version: only strings and objects"},
      {"en/common.json", R"({"app": {"version": "V", "version": "W"}})", "key `version` is written twice"},
      {"en/common.json", R"(["app"])", "en/common.json: the document must be an object"},
      {"en/common.json", R"({"app": )", "en/common.json: "},
      {"en/agent.json", R"({"tray": {"quit": "Quit"}, "count_one": "{{n}} time"})", "count: plural forms {_one}"},
      {"en/agent.json", R"({"tray": {"quit": "Quit"}, "count_one": "a", "count_many": "b", "count_other": "c"})",
       "but the language needs {_one, _other}"},
      {"es/agent.json", R"({"tray": {"quit": "Salir"}, "count_one": "a", "count_other": "b"})",
       "es/agent.json: count: plural forms {_one, _other} but the language needs {_many, _one, _other}"},
      {"en/agent.json", R"({"tray": {"quit": "Quit"}, "count": "n", "count_one": "a", "count_other": "b"})",
       "count is both a plain and a counted text"},
      {"en/agent.json", R"({"tray": {"quit": "Quit"}, "count": "n"})", "en/agent.json: count must be counted"},
  };
  for (const Case& c : cases) {
    // Without a fresh folder, the document spoiled by the previous row would still be there and
    // could supply the problem this row looks for.
    reset();
    write(c.file, c.text);
    const std::vector<std::string> found = problems();
    EXPECT_TRUE(holds(found, c.problem)) << c.file << " " << c.text << "\n  first: " << (found.empty() ? "" : found[0]);
  }
}

TEST_F(SourceFolder, HeaderProblemsAreReported) {
  struct Case {
    const char* header;
    const char* problem;
  };
  // A row may break more than one rule: the second has a text `version` and also an unlisted
  // `fallback`, but only the first is looked for. The `../es` row matters because a code is also a
  // folder name, and this one would lead out of the locales folder.
  const std::vector<Case> cases = {
      {R"({"version": 1, "source": "es", "fallback": "es", "languages": [
          {"code": "es", "native_name": "E", "intl_locale": "es", "plural_family": "dual", "dir": "ltr"}],
          "namespaces": ["common"], "bundles": {"agent": ["common"]}})",
       "unknown plural_family `dual`"},
      {R"({"version": "1", "source": "es", "fallback": "fr", "languages": [
          {"code": "es", "native_name": "E", "intl_locale": "es", "plural_family": "other", "dir": "ltr"}],
          "namespaces": ["common"], "bundles": {"agent": ["common"]}})",
       "`version` must be an integer"},
      {R"({"version": 1, "source": "es", "fallback": "fr", "languages": [
          {"code": "es", "native_name": "E", "intl_locale": "es", "plural_family": "other", "dir": "ltr"}],
          "namespaces": ["common"], "bundles": {"agent": ["common"]}})",
       "`fallback` names no listed language"},
      {R"({"version": 1, "source": "es", "fallback": "es", "languages": [
          {"code": "es", "native_name": "E", "intl_locale": "es", "plural_family": "other", "dir": "ltr"}],
          "namespaces": ["common"], "bundles": {"agent": ["common", "agent"]}})",
       "bundled namespace `agent` is missing from `namespaces`"},
      {R"({"version": 1, "source": "es", "fallback": "es", "languages": [
          {"code": "../es", "native_name": "E", "intl_locale": "es", "plural_family": "other", "dir": "ltr"}],
          "namespaces": ["common"], "bundles": {"agent": ["common"]}})",
       "code `../es` may hold only"},
  };
  for (const Case& c : cases) {
    reset();
    write("catalog.json", c.header);
    EXPECT_TRUE(holds(problems(), c.problem)) << c.header;
  }
}

TEST_F(SourceFolder, MissingAndStrayFilesAreReported) {
  fs::remove(root_ / "en/agent.json");
  EXPECT_TRUE(holds(problems(), "cannot read"));
  // The missing document has to be restored first, since a failed load would return before the
  // stray files are looked at.
  write("en/agent.json", R"({"tray": {"quit": "Quit"}, "count_one": "a", "count_other": "b"})");
  write("en/games.json", "{}");
  // An unknown language is reported once as a folder, whereas a stray document inside a known
  // language is reported by its file name.
  write("fr/common.json", "{}");
  const std::vector<std::string> found = problems();
  EXPECT_TRUE(holds(found, "en/games.json: no namespace of the agent bundle"));
  EXPECT_TRUE(holds(found, "fr/: no language of the header"));
}

}  // namespace
}  // namespace source_check_test
}  // namespace qv::i18n::sources
