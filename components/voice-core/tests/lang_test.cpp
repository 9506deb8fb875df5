// qv/voice_core/lang_test.cpp - language codes, names and tag parsing.
#include "qv/voice_core/lang.hpp"

#include "qv/json/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_core {
namespace lang_test {
namespace {

// Checks the language tables, the two ways from text to Lang, and the JSON form. parse_lang is the
// lenient way, for tags with regions, mixed case and stray blanks; lang_from_code and JSON strings
// demand the exact lower-case code.
TEST(LangTest, TablesFollowTheFixedOrder) {
  constexpr std::string_view kCodes[] = {"es", "en", "pt", "fr", "de", "it", "nl"};
  constexpr std::string_view kNames[] = {"Español", "English",  "Português", "Français",
                                         "Deutsch", "Italiano", "Nederlands"};
  // One index runs through both tables, so a language added to kAllLangs needs an entry at the
  // same position in each.
  for (std::size_t i = 0; i < kLangCount; ++i) {
    EXPECT_EQ(lang_index(kAllLangs[i]), i);
    EXPECT_EQ(lang_code(kAllLangs[i]), kCodes[i]);
    EXPECT_EQ(lang_native_name(kAllLangs[i]), kNames[i]);
  }
}

TEST(LangTest, ParseTags) {
  struct Case {
    std::string_view tag;
    std::optional<Lang> want;
  };
  // After trimming, the part before "-" or "_" decides, in either case: " ES-mx\t" becomes
  // "ES-mx", then "ES", and gives Lang::Es. A language part that is empty or not two letters gives
  // nullopt, so "spa" is not shortened to "sp".
  const Case cases[] = {
      {" ES-mx\t", Lang::Es}, {"pt_BR", Lang::Pt}, {"EN", Lang::En},   {"nl", Lang::Nl},
      {"\u00a0de\u2003", Lang::De},  // Unicode white space trimmed
      {"spa", std::nullopt},  {"", std::nullopt},  {"e", std::nullopt}, {"-es", std::nullopt},
      {"ña", std::nullopt},   // three bytes
      {"xx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lang(c.tag), c.want) << c.tag;
}

TEST(LangTest, FromCodeIsExact) {
  EXPECT_EQ(lang_from_code("it"), Lang::It);
  EXPECT_EQ(lang_from_code("ES"), std::nullopt);
  EXPECT_EQ(lang_from_code("es-MX"), std::nullopt);
  // The same "ES" that lang_from_code refuses is accepted here, which keeps the two functions from
  // being swapped unnoticed.
  EXPECT_EQ(parse_lang("ES"), Lang::Es);
}

TEST(LangTest, JsonIsTheExactCode) {
  for (Lang lang : kAllLangs) {
    const std::string text = json::to_text(json::write(lang));
    EXPECT_EQ(text, std::string("\"").append(lang_code(lang)).append("\""));
    EXPECT_EQ(json::read_text<Lang>(text), lang);
  }
  // An object with the code as its key and null as its value is read too; any payload such as the
  // 1 in {"es": 1} below is an error.
  EXPECT_EQ(json::read_text<Lang>(R"({"de": null})"), Lang::De);
  EXPECT_EQ(json::read_text<std::optional<Lang>>("null"), std::nullopt);
  EXPECT_EQ(json::to_text(json::write(std::vector<Lang>{Lang::Nl, Lang::Es})), R"(["nl","es"])");

  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The messages list the codes in table order, so a new language changes these texts as well.
  const Case cases[] = {
      {R"("ES")", "unknown variant `ES`, expected one of `es`, `en`, `pt`, `fr`, `de`, `it`, `nl`"},
      {R"("es-MX")", "unknown variant `es-MX`, expected one of `es`, `en`, `pt`, `fr`, `de`, `it`, `nl`"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {R"({"es": 1})", "invalid type: integer `1`, expected unit"},
  };
  for (const auto& c : cases) {
    const auto read = json::read_text<Lang>(c.text);
    // Stops the test on an unexpected success, since error() may only be called on a failed read.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message);
  }
}

}  // namespace
}  // namespace lang_test
}  // namespace qv::voice_core
