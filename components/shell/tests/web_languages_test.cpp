// tests/web_languages_test.cpp - the web view's language tags from the user's locale names.
#include "web_languages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {
namespace web_languages_test {
namespace {

TEST(WebLanguages, LocaleNamesBecomeLanguageTags) {
  struct Case {
    std::vector<std::string_view> names;
    std::vector<std::string> tags;
  };
  // As g_get_language_names() lists them for LANG=C.UTF-8, LANG=C, LANG=es_ES.UTF-8,
  // LANGUAGE=pt_BR:en with LANG=de_DE.UTF-8@euro, and nothing at all.
  const std::vector<Case> cases = {
      {{"C.UTF-8", "C"}, {"en-US"}},
      {{"C"}, {"en-US"}},
      {{"POSIX", "C"}, {"en-US"}},
      {{"es_ES.UTF-8", "es_ES", "es.UTF-8", "es", "C"}, {"es-ES", "es"}},
      {{"pt_BR", "pt", "en", "C"}, {"pt-BR", "pt", "en"}},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE.UTF-8", "de_DE", "de@euro", "de", "C"}, {"de-DE", "de"}},
      {{}, {"en-US"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web_languages(c.names), c.tags) << (c.names.empty() ? "(none)" : c.names.front());
  }
}

}  // namespace
}  // namespace web_languages_test
}  // namespace qv::shell
