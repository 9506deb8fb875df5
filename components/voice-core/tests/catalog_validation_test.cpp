// qv/voice_core/catalog_validation_test.cpp - the file-entry checks and the small validators.
#include "qv/voice_core/catalog_validation.hpp"

#include <gtest/gtest.h>

#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/deployment.hpp"

#include <string>
#include <vector>

namespace qv::voice_core {
namespace catalog_validation_test {
namespace {

// Exercises the checks on catalogue file entries, the name, tag and version helpers, and the
// catalogue lookups. The table of entry checks starts from one valid entry and a small made-up
// policy, changes it and compares the full error text, so both the check order and the wording are
// fixed. The built-in catalogue is then run through the default policy, and the lookups mostly use
// a small hand-made catalogue.
const std::string kHub(deployment().hub_host);
const std::string kRev(40, 'a');
// Differs from kRev so that a pinned repository can be tried at its own revision and at a wrong
// one, both being 40 lower-case characters.
const std::string kPinRev(40, 'b');
const std::string kSha(64, 'c');

CatalogPolicy test_policy(bool loopback = false) {
  CatalogPolicy policy;
  policy.allowed_hosts = {kHub, "cdn.test"};
  policy.allowed_repositories = {"org/speech"};
  // org/denoise is listed here and not among the allowed repositories, so it needs both the pin
  // flag and kPinRev to pass.
  policy.pinned_repositories = {{"org/denoise", kPinRev}};
  // good_entry has size 1000, exactly this limit, so the maximum itself counts as valid and 1001
  // is the first size refused.
  policy.max_size = 1000;
  policy.allow_loopback_http = loopback;
  return policy;
}

// Gives an entry that passes test_policy as it stands, so an error after one change can be put
// down to that change.
CatalogFile good_entry() {
  return CatalogFile{"es.fast.model", "model.gguf", "https://" + kHub + "/org/speech/resolve/" + kRev + "/model.gguf",
                     kSha,            1000,         "CC-BY-4.0",
                     "Authors"};
}

TEST(CatalogValidationTest, EveryCheckWithItsPathAndCode) {
  struct Case {
    std::string what;
    void (*change)(CatalogFile&);
    std::string display;  // empty: passes
    bool pin = false;
    // Goes into the policy rather than the call. It opens http to the two loopback hosts tried
    // here, not to a neighbouring loopback address, and https to loopback stays refused as a host
    // that is not allowed.
    bool loopback = false;
  };
  // Many rows sit one step past a limit: an id of 65 bytes, a URL padded to exactly 513, a
  // revision of 39 digits, port 65536, size 1001. Others fix less obvious choices: dot-dot is
  // refused even after the question mark, the host is compared by case, a bare colon without a
  // port passes, and control characters include the C1 range, where C2 85 is U+0085.
  const std::vector<Case> cases = {
      {"good", [](CatalogFile&) {}, ""},
      {"upper-case id", [](CatalogFile& e) { e.id = "Es.fast"; }, "models[3].id: unsafe_id"},
      {"id of 65 bytes", [](CatalogFile& e) { e.id = std::string(65, 'a'); }, "models[3].id: unsafe_id"},
      {"id starting with a dash", [](CatalogFile& e) { e.id = "-a"; }, "models[3].id: unsafe_id"},
      {"part file", [](CatalogFile& e) { e.file = "model.gguf.part"; }, "models[3].file: unsafe_file"},
      {"space in url", [](CatalogFile& e) { e.url += " x"; }, "models[3].url: url_chars"},
      {"url of 513 bytes", [](CatalogFile& e) { e.url += std::string(513 - e.url.size(), 'a'); },
       "models[3].url: url_chars"},
      {"at sign", [](CatalogFile& e) { e.url = "https://user@" + kHub + "/a"; }, "models[3].url: url_unsafe"},
      {"dot-dot piece", [](CatalogFile& e) { e.url = "https://cdn.test/a/../b"; }, "models[3].url: url_unsafe"},
      {"dot-dot after query", [](CatalogFile& e) { e.url = "https://cdn.test/a?.."; }, "models[3].url: url_unsafe"},
      {"hash", [](CatalogFile& e) { e.url = "https://cdn.test/a#b"; }, "models[3].url: url_unsafe"},
      {"plain http", [](CatalogFile& e) { e.url = "http://cdn.test/a"; }, "models[3].url: url_not_https"},
      {"nothing after the slash", [](CatalogFile& e) { e.url = "https://cdn.test/"; }, "models[3].url: url_no_path"},
      {"no slash", [](CatalogFile& e) { e.url = "https://cdn.test"; }, "models[3].url: url_no_path"},
      {"cdn host in upper case", [](CatalogFile& e) { e.url = "https://CDN.test/a"; },
       "models[3].url: url_host_not_allowed"},
      {"cdn path unchecked", [](CatalogFile& e) { e.url = "https://cdn.test/any/thing"; }, ""},
      {"revision of 39 digits",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/speech/resolve/" + std::string(39, 'a') + "/m"; },
       "models[3].url: url_repo_not_allowed"},
      {"upper-case revision",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/speech/resolve/" + std::string(40, 'A') + "/m"; },
       "models[3].url: url_repo_not_allowed"},
      {"not resolve", [](CatalogFile& e) { e.url = "https://" + kHub + "/org/speech/blob/" + kRev + "/m"; },
       "models[3].url: url_repo_not_allowed"},
      {"no file part", [](CatalogFile& e) { e.url = "https://" + kHub + "/org/speech/resolve/" + kRev + "/"; },
       "models[3].url: url_repo_not_allowed"},
      {"other repository", [](CatalogFile& e) { e.url = "https://" + kHub + "/org/other/resolve/" + kRev + "/m"; },
       "models[3].url: url_repo_not_allowed"},
      {"pinned repository without the pin flag",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/denoise/resolve/" + kPinRev + "/m"; },
       "models[3].url: url_repo_not_allowed"},
      {"pinned repository at its revision",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/denoise/resolve/" + kPinRev + "/m"; }, "", true},
      {"pinned repository at another revision",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/denoise/resolve/" + kRev + "/m"; },
       "models[3].url: url_repo_not_allowed", true},
      {"unpinned repository at any revision",
       [](CatalogFile& e) { e.url = "https://" + kHub + "/org/speech/resolve/" + std::string(40, '9') + "/m"; }, ""},
      {"loopback with port", [](CatalogFile& e) { e.url = "http://localhost:8080/m"; }, "", false, true},
      {"loopback with a bare colon", [](CatalogFile& e) { e.url = "http://127.0.0.1:/m"; }, "", false, true},
      {"other loopback address", [](CatalogFile& e) { e.url = "http://127.0.0.2/m"; },
       "models[3].url: url_host_not_allowed", false, true},
      {"port above 65535", [](CatalogFile& e) { e.url = "http://127.0.0.1:65536/m"; },
       "models[3].url: url_host_not_allowed", false, true},
      {"https to loopback is not the http rule", [](CatalogFile& e) { e.url = "https://127.0.0.1/m"; },
       "models[3].url: url_host_not_allowed", false, true},
      {"short sha256", [](CatalogFile& e) { e.sha256.pop_back(); }, "models[3].sha256: bad_sha256"},
      {"upper-case sha256", [](CatalogFile& e) { e.sha256 = std::string(64, 'C'); }, "models[3].sha256: bad_sha256"},
      {"size 0", [](CatalogFile& e) { e.size = 0; }, "models[3].size: size_out_of_range"},
      {"size one above the maximum", [](CatalogFile& e) { e.size = 1001; }, "models[3].size: size_out_of_range"},
      {"empty licence", [](CatalogFile& e) { e.license = ""; }, "models[3].license: bad_text"},
      {"licence of 65 bytes", [](CatalogFile& e) { e.license = std::string(65, 'x'); }, "models[3].license: bad_text"},
      {"control character in the credit", [](CatalogFile& e) { e.attribution = "a\x01"; },
       "models[3].attribution: bad_text"},
      {"C1 character in the credit", [](CatalogFile& e) { e.attribution = "a\xC2\x85"; },
       "models[3].attribution: bad_text"},
      {"blank credit", [](CatalogFile& e) { e.attribution = " \t"; }, "models[3].attribution: bad_text"},
      {"accented credit", [](CatalogFile& e) { e.attribution = "Créditos"; }, ""},
      {"first failure wins", [](CatalogFile& e) {
         // Two fields are broken at once; getting the id error shows that the id is checked before
         // the size and that a single failure is reported.
         e.id = "";
         e.size = 0;
       }, "models[3].id: unsafe_id"},
  };
  for (const Case& c : cases) {
    // Starts each case from a fresh entry; a shared one would carry earlier changes into later
    // rows.
    CatalogFile entry = good_entry();
    c.change(entry);
    const auto result = validate_catalog_file(entry, "models[3]", test_policy(c.loopback), c.pin);
    if (c.display.empty()) {
      // The streamed text, and with it result.error(), is evaluated just when the check fails;
      // calling error() on a result that holds a value would be undefined.
      EXPECT_TRUE(result) << c.what << ": " << result.error().display();
    } else {
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(result.error().display(), c.display) << c.what;
    }
  }
}

TEST(CatalogValidationTest, BuiltinEntriesPassTheDefaultPolicy) {
  const CatalogPolicy policy = default_catalog_policy();
  EXPECT_EQ(policy.max_size, 2147483648ULL);
  EXPECT_FALSE(policy.allow_loopback_http);
  const Catalog& catalog = build_builtin_catalog();
  for (const CatalogModel& model : catalog.models) {
    EXPECT_TRUE(validate_catalog_file(model.file, "models", policy, false)) << model.file.id;
  }
  for (const CatalogDsp& dsp : catalog.dsp) {
    // The same entry is tried with and without the pin flag: processing files must pass with it
    // and fail without it, whereas models pass with the flag off.
    EXPECT_TRUE(validate_catalog_file(dsp.file, "dsp", policy, true)) << dsp.file.id;
    EXPECT_FALSE(validate_catalog_file(dsp.file, "dsp", policy, false)) << dsp.file.id;
  }
}

TEST(CatalogValidationTest, FileNames) {
  for (const std::string_view name : {"model.gguf", "A-b_c.1", "ok", "ab"}) EXPECT_TRUE(is_safe_file_name(name)) << name;
  // The endings .part and .ok are refused, while a plain "ok" is a valid name. A double dot inside
  // a name and non-ASCII letters fail too.
  for (const std::string_view name : {"", ".hidden", "-x", "a..b", "x.part", "x.ok", "a/b", "a b", "ñ"}) {
    EXPECT_FALSE(is_safe_file_name(name)) << name;
  }
  EXPECT_TRUE(is_safe_file_name(std::string(128, 'a')));
  EXPECT_FALSE(is_safe_file_name(std::string(129, 'a')));
}

TEST(CatalogValidationTest, LanguageTags) {
  // Two or three lower-case letters, then at most one subtag, which may contain digits. "es-" with
  // nothing after the dash passes, although the one-letter subtag of "pt-b" is refused.
  for (const std::string_view tag : {"es", "ast", "pt-br", "zh-hant2", "es-"}) EXPECT_TRUE(is_valid_lang_tag(tag)) << tag;
  for (const std::string_view tag : {"ES", "e", "espa", "pt-b", "pt-br-x", "pt-abcdefghi", "", "-br"}) {
    EXPECT_FALSE(is_valid_lang_tag(tag)) << tag;
  }
}

TEST(CatalogValidationTest, Versions) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_min_agent_version("0.1.44153"), (V{0, 1, 44153}));
  // Blanks around the text and a plus sign before digits are accepted, but a plus with no digits,
  // as in "1.+", is not.
  EXPECT_EQ(parse_min_agent_version(" +1.2 "), (V{1, 2}));
  EXPECT_EQ(parse_min_agent_version("1.2.3.4"), (V{1, 2, 3, 4}));
  // The largest unsigned 64-bit value still parses; the next number, ending in 616, is among the
  // refusals below instead of wrapping to 0.
  EXPECT_EQ(parse_min_agent_version("18446744073709551615"), (V{18446744073709551615ULL}));
  for (const std::string_view bad : {"1..2", "1.2.3.4.5", "", "1.-2", "1.+", "18446744073709551616", "1.a"}) {
    EXPECT_FALSE(parse_min_agent_version(bad)) << bad;
  }
  // Cuts at the first dash or plus, whichever comes earlier, so both the pre-release and the build
  // part go.
  EXPECT_EQ(version_core("0.2.0-beta.1+7"), "0.2.0");
  EXPECT_EQ(version_core("1.0+build"), "1.0");
  EXPECT_EQ(version_core("3"), "3");
}

TEST(CatalogValidationTest, CheckFileEntry) {
  CatalogFile entry = good_entry();
  EXPECT_TRUE(check_file_entry(entry));
  entry.file = "../x\"";
  // The refused name is quoted in the message and its own quote character escaped with a
  // backslash; the raw string shows the text exactly as displayed.
  EXPECT_EQ(check_file_entry(entry).error().display(), R"(entrada inválida: nombre de archivo inválido: "../x\"")");
  // Restores a valid entry before the next break, otherwise the bad file name would remain and be
  // reported again.
  entry = good_entry();
  entry.sha256.pop_back();
  EXPECT_EQ(check_file_entry(entry).error().display(), "entrada inválida: sha256 o tamaño inválido en es.fast.model");
  entry = good_entry();
  entry.size = 0;
  EXPECT_EQ(check_file_entry(entry).error().code(), Code::InvalidInput);
}

CatalogFile with_id(std::string id) {
  CatalogFile file;
  file.id = std::move(id);
  return file;
}

CatalogVoice voice_in(std::string lang) {
  CatalogVoice voice;
  voice.lang = std::move(lang);
  return voice;
}

TEST(CatalogLookupTest, ModelForFindFileAndLanguage) {
  const Catalog& builtin = build_builtin_catalog();
  ASSERT_TRUE(builtin.model_for(AsrSize::Small));
  EXPECT_EQ((*builtin.model_for(AsrSize::Small))->file.id, "asr.small");

  Catalog catalog;
  EXPECT_EQ(catalog.model_for(AsrSize::Base).error().display(), "falta el modelo asr");
  // Neither entry has size Base, which forces the fallback: the first entry marked default, t, and
  // once that mark is cleared, simply the first entry, s.
  catalog.asr = {CatalogAsr{AsrSize::Small, with_id("s"), false},
                 CatalogAsr{AsrSize::Small, with_id("t"), true}};
  EXPECT_EQ((*catalog.model_for(AsrSize::Base))->file.id, "t");  // first default
  catalog.asr[1].is_default = false;
  EXPECT_EQ((*catalog.model_for(AsrSize::Base))->file.id, "s");  // first

  catalog.models = {CatalogModel{with_id("x"), ModelKind::TtsModel, "es"},
                    CatalogModel{with_id("y"), ModelKind::TtsModel, "en"},
                    CatalogModel{with_id("z"), ModelKind::TtsVoices, "es"}};
  // Shares id x with a model, so the search order decides which one find_file returns.
  catalog.dsp = {CatalogDsp{DspKind::Denoiser, with_id("x"), true}};
  const auto spanish = catalog.models_for(Lang::Es);
  ASSERT_EQ(spanish.size(), 2U);
  EXPECT_EQ(spanish[0]->file.id, "x");
  EXPECT_EQ(spanish[1]->file.id, "z");
  // Compares addresses, since find_file returns a pointer into the catalogue's own vectors;
  // reassigning or growing them could leave it dangling.
  EXPECT_EQ(catalog.find_file("x"), &catalog.models[0].file);  // models before processing entries
  EXPECT_EQ(catalog.find_file("t"), &catalog.asr[1].file);
  EXPECT_EQ(catalog.find_file("nope"), nullptr);
  EXPECT_EQ(catalog.language(Lang::Es), nullptr);
  EXPECT_TRUE(voice_in("pt").is_lang(Lang::Pt));
  EXPECT_FALSE(voice_in("PT").is_lang(Lang::Pt));
}

}  // namespace
}  // namespace catalog_validation_test
}  // namespace qv::voice_core
