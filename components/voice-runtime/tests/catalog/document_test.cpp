// Tests of the catalogue document: reading, the written form and validation.
#include "qv/voice_runtime/catalog/document.hpp"
#include "qv/voice_runtime/catalog/validation.hpp"

#include "fixture_catalog.hpp"

#include "qv/voice_core/builtin_catalog.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

namespace qv::voice_runtime {
namespace document_test {
namespace {

using test::fixture_policy;
using test::kFixtureCatalog;
using voice_core::Catalog;

// Each call parses afresh, so a test may change its copy freely.
Catalog fixture() { return parse_catalog(kFixtureCatalog).value(); }

// Returns the reason for a refusal, or the marker "(valid)", so one string comparison covers both
// outcomes. The default version satisfies a catalogue that asks for no minimum.
std::string refusal(const Catalog& catalog, std::string_view version = "0.1.0") {
  auto valid = validate_catalog(catalog, fixture_policy(), version);
  return valid ? std::string("(valid)") : valid.error().detail();
}

TEST(CatalogDocumentTest, ReadsAndWritesTheGoldenForm) {
  const Catalog catalog = fixture();
  // The fixture is itself in the written form, so reading and writing it must give back the same
  // bytes.
  EXPECT_EQ(catalog_to_json(catalog), kFixtureCatalog);
  EXPECT_FALSE(catalog.min_agent_version.has_value());
  EXPECT_TRUE(catalog.dsp.empty());
  // An empty source address is read as an empty string and passes validation.
  EXPECT_EQ(catalog.voices[1].source_url, "");
  EXPECT_EQ(refusal(catalog), "(valid)");

  Catalog with_extras = catalog;
  with_extras.min_agent_version = "0.1";
  // Reuses the file entry of the ASR model, id included. That is enough for writing and reading,
  // which do not look for duplicates; validation would refuse it.
  with_extras.dsp.push_back({voice_core::DspKind::SpeakerEmbedding, catalog.asr[0].file, false});
  const std::string written = catalog_to_json(with_extras);
  // The optional field has a fixed place, directly after the catalogue version.
  EXPECT_NE(written.find("\"catalog_version\": \"2026.11.02+rc-1\",\n  \"min_agent_version\": \"0.1\",\n"),
            std::string::npos);
  EXPECT_NE(written.find("\"model\": \"speaker_embedding\""), std::string::npos);
  EXPECT_EQ(parse_catalog(written).value(), with_extras);

  // The built-in catalogue must survive the same round trip, so that no field it uses is lost in
  // the JSON form.
  EXPECT_EQ(parse_catalog(catalog_to_json(voice_core::build_builtin_catalog())).value(),
            voice_core::build_builtin_catalog());
}

TEST(CatalogDocumentTest, DefaultsAndRefusedDocuments) {
  // A null minimum counts as absent and the unknown key "new" is ignored. The code "xx" is
  // accepted too, since parsing checks the form only and leaves the meaning to validation.
  const auto minimal = parse_catalog(
      R"({"schema":1,"catalog_version":"v","min_agent_version":null,"languages":[{"code":"xx","name":"X","packs":[],"new":1}],)"
      R"("models":[],"voices":[],"asr":[]})");
  ASSERT_TRUE(minimal.has_value()) << minimal.error().detail();
  EXPECT_TRUE(minimal->languages[0].enabled);
  // The default is written out explicitly, whereas an empty dsp list is left out altogether.
  EXPECT_NE(catalog_to_json(*minimal).find("\"enabled\": true"), std::string::npos);
  EXPECT_EQ(catalog_to_json(*minimal).find("dsp"), std::string::npos);

  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"schema":1})", "catálogo: missing field `catalog_version`"},
      {R"({"schema":1,"schema":1})", "catálogo: duplicate field `schema`"},
      {R"({"schema":1,"catalog_version":"v","languages":[],"models":[],"voices":[],"asr":[{"model":"tiny"}]})",
       "catálogo: unknown variant `tiny`, expected `base` or `small`"},
  };
  for (const auto& [text, message] : refused) {
    auto parsed = parse_catalog(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().code(), voice_core::Code::InvalidInput);
    // Only the start is compared, so the parser may add more detail after it.
    EXPECT_TRUE(parsed.error().detail().starts_with(message)) << parsed.error().detail();
  }
}

TEST(CatalogValidationTest, EveryCodeAtItsPath) {
  struct Case {
    std::string_view issue;
    std::function<void(Catalog&)> change;
  };
  // Each change breaks one rule, and the text names the path and the code. The first case breaks
  // two, a schema of 2 and a blank version, and only the schema is reported: validation stops at
  // the first problem. The limit for a version is 64 characters, so 65 are refused here and 64
  // pass in the test below.
  const Case cases[] = {
      {"schema: unsupported_schema", [](Catalog& c) { c.schema = 2, c.catalog_version = " "; }},
      {"catalog_version: bad_version", [](Catalog& c) { c.catalog_version = std::string(65, 'a'); }},
      {"catalog_version: bad_version", [](Catalog& c) { c.catalog_version = "a b"; }},
      {"min_agent_version: bad_version", [](Catalog& c) { c.min_agent_version = "1.x"; }},
      {"models[1].url: url_not_https", [](Catalog& c) { c.models[1].file.url = "http://cdn.example.org/m/x"; }},
      {"models[0].kind: asr_in_models", [](Catalog& c) { c.models[0].kind = voice_core::ModelKind::Asr; }},
      {"models[0].kind: bad_kind", [](Catalog& c) { c.models[0].kind = voice_core::ModelKind::Denoise; }},
      {"models[0].lang: bad_lang", [](Catalog& c) { c.models[0].lang = "pt-BR"; }},
      {"models[0].lang: bad_lang", [](Catalog& c) { c.models[0].lang = "pt_br"; }},
      {"models[1].id: duplicate_id", [](Catalog& c) { c.models[1].file.id = c.models[0].file.id; }},
      {"models[1].file: duplicate_file", [](Catalog& c) { c.models[1].file.file = c.models[0].file.file; }},
      {"asr[0].id: duplicate_id", [](Catalog& c) { c.asr[0].file.id = "es.fast.model"; }},
      {"asr[1].model: duplicate_asr",
       [](Catalog& c) {
         // The copy gets its own id and file name, because those clashes would be reported instead
         // of the repeated model size.
         c.asr.push_back(c.asr[0]);
         c.asr[1].file.id = "asr.b", c.asr[1].file.file = "asr-b.bin";
       }},
      {"asr: many_defaults",
       [](Catalog& c) {
         // The size differs here as well, so the only thing left in conflict is that both entries
         // are marked as default.
         c.asr.push_back(c.asr[0]);
         c.asr[1].file.id = "asr.s", c.asr[1].file.file = "asr-s.bin", c.asr[1].size = voice_core::AsrSize::Small;
       }},
      {"dsp[0].id: duplicate_id",  // ids are shared by the three kinds of file entry
       [](Catalog& c) { c.dsp.push_back({voice_core::DspKind::Denoiser, c.asr[0].file, true}); }},
      {"languages[1].code: duplicate_lang", [](Catalog& c) { c.languages.push_back(c.languages[0]); }},
      {"languages[0].code: bad_lang", [](Catalog& c) { c.languages[0].code = "e"; }},
      {"languages[0].name: bad_text", [](Catalog& c) { c.languages[0].name = "  "; }},
      {"languages[0].packs[1].quality: duplicate_quality",
       [](Catalog& c) { c.languages[0].packs.push_back(c.languages[0].packs[0]); }},
      {"languages[0].packs[0].voices: bad_reference", [](Catalog& c) { c.languages[0].packs[0].voices = "asr.base"; }},
      {"languages[0].packs[0].model: bad_reference", [](Catalog& c) { c.models[0].lang = "es-mx"; }},
      {"voices[1].lang: unknown_lang", [](Catalog& c) { c.voices[1].lang = "en"; }},
      {"voices[1].pack_voice: unsafe_id", [](Catalog& c) { c.voices[1].pack_voice = "Luis"; }},
      {"voices[1].pack_voice: forbidden_voice",
       [](Catalog& c) { c.voices[1].pack_voice = "zavuvev", c.voices[1].id = "builtin:es:zavuvev"; }},
      {"voices[1].id: bad_voice_id", [](Catalog& c) { c.voices[1].id = "builtin:es:otro"; }},
      {"voices[1].attribution: bad_text", [](Catalog& c) { c.voices[1].attribution = "a\nb"; }},
      {"voices[1].source_url: url_not_https", [](Catalog& c) { c.voices[1].source_url = "http://example.org"; }},
      {"voices[1].source_url: url_not_https", [](Catalog& c) { c.voices[1].source_url = "https://a b"; }},
      {"voices[1].id: duplicate_id", [](Catalog& c) { c.voices[1] = c.voices[0], c.voices[1].is_default = false; }},
      {"voices[2].default: many_defaults",
       [](Catalog& c) {
         // The copy keeps the default mark and receives a new voice name. The id has to change
         // with it, as it is built from language and voice name and would otherwise be refused
         // first.
         c.voices.push_back(c.voices[0]);
         c.voices[2].pack_voice = "eva", c.voices[2].id = "builtin:es:eva";
       }},
  };
  for (const auto& c : cases) {
    // Every case starts from an unchanged fixture, so no earlier change can hide or cause an
    // issue.
    Catalog catalog = fixture();
    c.change(catalog);
    EXPECT_EQ(refusal(catalog), fmt::format("catálogo inválido: {}", c.issue));
  }
}

TEST(CatalogValidationTest, PassingVariants) {
  const std::function<void(Catalog&)> passing[] = {
      [](Catalog& c) { c.catalog_version = std::string(64, 'a'); },
      [](Catalog& c) { c.voices[1].is_default = true; },  // a male default beside the female one
      [](Catalog& c) {
        // The copied model needs a new id and file name to pass. Its language is not among those
        // listed, which is allowed for a model but not for a voice. The region must be lower case:
        // "pt-br" passes where "pt-BR" and "pt_br" are refused.
        c.models.push_back(c.models[0]);
        c.models[2].file.id = "pt.model", c.models[2].file.file = "pt.gguf", c.models[2].lang = "pt-br";
      },
      [](Catalog& c) { c.voices[0].source_url.clear(); },
  };
  for (const auto& change : passing) {
    Catalog catalog = fixture();
    change(catalog);
    EXPECT_EQ(refusal(catalog), "(valid)");
  }
}

TEST(CatalogValidationTest, ListLengthsAreCheckedBeforeAnyEntry) {
  Catalog catalog = fixture();
  // The fixture has two voices, so indices 2 to 1023 become copies of the second one.
  catalog.voices.resize(1024, catalog.voices[1]);
  const std::string at_limit = refusal(catalog);
  EXPECT_EQ(at_limit, "catálogo inválido: voices[2].id: duplicate_id");  // 1024 reach the entry checks
  // This makes 1025 entries, one above the limit.
  catalog.voices.push_back(catalog.voices[1]);
  catalog.models[0].file.url = "ftp://x";  // an earlier entry fault is never looked at
  // The broken model address would be reported first if entries were checked as they came. The
  // length error shows that all lists are measured beforehand, so an oversized one costs no work
  // per entry.
  EXPECT_EQ(refusal(catalog), "catálogo inválido: voices: too_many_entries");
}

TEST(CatalogValidationTest, TheVersionGate) {
  struct Case {
    std::string_view minimum;
    std::string_view running;
    bool passes;
  };
  // Versions are compared number by number: 0.2 is above 0.1.44153 because 2 > 1 in the second
  // place. Missing places count as zero, so 0.1.44153.0 equals 0.1.44153, and a suffix such as
  // "-dev" is ignored. A running version without numbers, such as "nightly", passes whatever the
  // minimum is.
  const Case cases[] = {
      {"0.2", "0.1.44153", false},
      {"0.1.44153.0", "0.1.44153-dev", true},
      {"0.1.44153.1", "0.1.44153", false},
      {"9.9", "nightly", true},
      {"0.1", "0.1.0", true},
  };
  for (const auto& c : cases) {
    Catalog catalog = fixture();
    catalog.min_agent_version = std::string(c.minimum);
    // The refusal names the catalogue version, the minimum and the running version as given,
    // suffix and all, and not a list path like the other validation errors.
    const std::string expected =
        c.passes ? "(valid)"
                 : fmt::format("el catálogo 2026.11.02+rc-1 pide el agente {} o posterior (este es {})", c.minimum,
                               c.running);
    EXPECT_EQ(refusal(catalog, c.running), expected) << c.minimum << " / " << c.running;
  }
}

}  // namespace
}  // namespace document_test
}  // namespace qv::voice_runtime
