// qv/voice_chat/pronouncer_test.cpp - reading rules and acronym spelling.
#include "qv/voice_chat/pronouncer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace pronouncer_test {
namespace {

using voice_core::Lang;

// Pronouncer::apply writes into a string given by the caller; this wrapper hands it a new empty
// one each time, so an expectation compares the output of one call alone.
std::string apply(const Pronouncer& p, std::string_view text, Lang lang) {
  std::string out;
  p.apply(text, lang, out);
  return out;
}

TEST(PronouncerTest, RulesByLanguage) {
  // The rule list mixes any-language rules (nullopt) with an English one. For "kiko", Spanish gets
  // "Quico" from the first entry, while English prefers its own "Kiko" even though that entry
  // comes later. The last entry repeats the first key, and its "otro" must not show up in any
  // result.
  const Pronouncer p({{std::nullopt, "Kiko", "Quico"}, {Lang::En, "kiko", "Kiko"},
                      {std::nullopt, "dj kiko", "di yei kiko"}, {std::nullopt, "!!!", "nada"},
                      {std::nullopt, "hola", "   "}, {std::nullopt, "Kiko", "otro"}},
                     false);
  EXPECT_EQ(apply(p, "kiko y KIKO", Lang::Es), "Quico y Quico");
  EXPECT_EQ(apply(p, "kiko y KIKO", Lang::En), "Kiko y Kiko");
  // The two-word key "dj kiko" matches across the hyphen and wins over the shorter "Kiko";
  // otherwise the text would end in "Quico!".
  EXPECT_EQ(apply(p, "hola DJ-Kiko!", Lang::Es), "hola di yei kiko!");
  EXPECT_EQ(apply(p, "!!! hola", Lang::Es), "!!! hola");  // rules without letters or blank replacements
  EXPECT_EQ(apply(p, "  Kíkó.", Lang::Fr), "  Quico.");   // accents and case ignored
  EXPECT_FALSE(p.empty());
  EXPECT_TRUE(Pronouncer({}, false).empty());
}

TEST(PronouncerTest, AcronymSpelling) {
  // Without rules, whatever changes in the text comes from acronym spelling alone.
  const Pronouncer p({}, true);
  struct Case {
    std::string_view text;
    Lang lang;
    std::string_view want;
  };
  // The language decides: ONU stays whole in Spanish but becomes "oh en you" in English. The
  // five-letter ABCDE is left alone where the three-letter FBI is spelled out.
  const Case cases[] = {
      {"me gusta la PC", Lang::Es, "me gusta la pe ce"},
      {"LA PC", Lang::Es, "LA PC"},  // no lower-case letter in the text
      {"es OK, la NASA y la ONU", Lang::Es, "es OK, la NASA y la ONU"},
      {"hola ABCDE", Lang::Es, "hola ABCDE"},
      {"hola PÑ", Lang::Es, "hola pe eñe"},
      {"hola PÑ", Lang::En, "hola pee en"},
      {"das ÄÖ", Lang::De, "das ä ö"},
      {"el ÉL", Lang::Es, "el e ele"},
      {"the NATO and FBI", Lang::En, "the NATO and eff bee eye"},
      {"the ONU", Lang::En, "the oh en you"},
      {"un GG", Lang::Es, "un GG"},
      {"mi XD", Lang::Es, "mi XD"},  // a known abbreviation of the language
      {"la ΩΨ", Lang::Es, "la ΩΨ"},   // letters without a name stay
  };
  for (const auto& c : cases) EXPECT_EQ(apply(p, c.text, c.lang), c.want) << c.text;
}

}  // namespace
}  // namespace pronouncer_test
}  // namespace qv::voice_chat
