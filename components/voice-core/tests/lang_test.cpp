// qv/voice_core/lang_test.cpp - language codes, names and tag parsing.
#include "qv/voice_core/lang.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace qv::voice_core {
namespace {

TEST(LangTest, TablesFollowTheFixedOrder) {
  constexpr std::string_view kCodes[] = {"es", "en", "pt", "fr", "de", "it", "nl"};
  constexpr std::string_view kNames[] = {"Español", "English",  "Português", "Français",
                                         "Deutsch", "Italiano", "Nederlands"};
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
  EXPECT_EQ(parse_lang("ES"), Lang::Es);
}

}  // namespace
}  // namespace qv::voice_core
