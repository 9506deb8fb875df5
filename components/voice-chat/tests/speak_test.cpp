// qv/voice_chat/speak_test.cpp - markers, emoji, abbreviations and numbers as words.
#include "qv/voice_chat/speak.hpp"

#include "qv/voice_chat/emoji.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace speak_test {
namespace {

using voice_core::Lang;

// Returns the output by value so each check fits on one line; `expand` defaults to true, so
// abbreviations are replaced unless a test passes false.
std::string spoken(std::string_view text, Lang lang, bool expand = true) {
  std::string out;
  speak_symbols(text, lang, expand, out);
  return out;
}

TEST(SpeakSymbolsTest, SpanishNumbers) {
  struct Case {
    std::string_view text, want;
  };
  // Separators are judged by shape. "3.141" is a thousands group, but "1234.567" has four digits
  // before the dot, so it is a decimal; two dots with short groups, as in "1.5.2", give separate
  // numbers. A fraction of two digits reads as one number ("coma catorce"), while a leading zero
  // or a third digit makes it go digit by digit. The suffix scales first: 1,5k is 1.5 x 1000 =
  // 1500.
  const Case cases[] = {
      {"tengo 3 gatos", "tengo tres gatos"},
      {"50%", "cincuenta por ciento"},
      {"1.000.000", "un millón"},
      {"1,5k seguidores", "mil quinientos seguidores"},
      {"2,25K", "dos mil doscientos cincuenta"},
      {"3,14", "tres coma catorce"},
      {"0,5", "cero coma cinco"},
      {"2,05", "dos coma cero cinco"},
      {"3.141", "tres mil ciento cuarenta y uno"},  // a thousands group, not a fraction
      {"1234.567", "mil doscientos treinta y cuatro coma cinco seis siete"},
      {"2x1", "dos x uno"},
      {"12:30", "doce treinta"},
      {"(20)", "(veinte)"},
      {"-5", "-cinco"},
      {"007", "cero cero siete"},
      {"1.5.2", "uno cinco dos"},
      {"12,345,678", "doce millones trescientos cuarenta y cinco mil seiscientos setenta y ocho"},
      {"10%!", "diez por ciento!"},
  };
  // The streamed text names the failing row, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(spoken(c.text, Lang::Es), c.want) << c.text;
}

TEST(SpeakSymbolsTest, OtherLanguages) {
  EXPECT_EQ(spoken("1234.567", Lang::En), "one thousand two hundred thirty-four point five six seven");
  EXPECT_EQ(spoken("1.5.2", Lang::En), "one five two");
  EXPECT_EQ(spoken("omg u r gr8", Lang::En), "oh my god you are great");
  // With expansion off, "gr8" is no longer matched whole, so its digit is still read as a number
  // and set apart by a space.
  EXPECT_EQ(spoken("omg u r gr8", Lang::En, false), "omg u r gr eight");
  EXPECT_EQ(spoken("xd", Lang::Es), "jaja");
  EXPECT_EQ(spoken("50%", Lang::De), "fünfzig Prozent");
  EXPECT_EQ(spoken("2,5", Lang::Fr), "deux virgule cinq");
  // Punctuation touching an abbreviation neither blocks the match nor gets lost.
  EXPECT_EQ(spoken("¡gg!", Lang::Fr), "¡bien joué!");
}

TEST(SpeakSymbolsTest, MarkersAndEmoji) {
  // Private-use characters act as markers: U+E000 becomes the language's word for a link, U+E002
  // an emoji word followed by a comma, and U+E001 passes through unchanged.
  EXPECT_EQ(spoken("mira \uE000", Lang::Es), "mira link");
  EXPECT_EQ(spoken("\uE000", Lang::Fr), "lien");
  EXPECT_EQ(spoken("hola \uE002 que tal", Lang::De), "hola Emoji, que tal");
  EXPECT_EQ(spoken("a \uE001 b", Lang::Es), "a \uE001 b");
  EXPECT_EQ(spoken("\U0001F525", Lang::Es), "fuego");
  EXPECT_EQ(spoken("\U0001F525", Lang::De), "Feuer");
  EXPECT_EQ(spoken("hola \U0001FAFF adios", Lang::Es), "hola adios");  // unknown emoji disappears
  EXPECT_EQ(spoken("  dos   espacios ", Lang::Es), "dos espacios");
}

TEST(EmojiTest, Lookups) {
  EXPECT_EQ(emoji_name("\U0001F525", Lang::It), "fuoco");
  EXPECT_EQ(emoji_name("\u2764", Lang::Nl), "hart");                 // curated
  EXPECT_EQ(emoji_name("\U0001F44F", Lang::Fr), "bravo");
  EXPECT_TRUE(emoji_name("\U0001F984", Lang::En).has_value());       // unicorn, CLDR names
  // A flag is two code points, the regional indicators E and S, so the lookup takes a string
  // rather than a single character.
  EXPECT_TRUE(emoji_name("\U0001F1EA\U0001F1F8", Lang::Es).has_value());  // flag of Spain
  EXPECT_NE(emoji_name("\U0001F1EA\U0001F1F8", Lang::Es)->find("España"), std::string_view::npos);
  EXPECT_FALSE(emoji_name("x", Lang::Es).has_value());
  EXPECT_FALSE(emoji_name("", Lang::Es).has_value());
  EXPECT_TRUE(is_emoji_char(0x1F600));
  // U+2B50 lies below U+10000, so a check for high code points alone would miss it.
  EXPECT_TRUE(is_emoji_char(0x2B50));
  EXPECT_FALSE(is_emoji_char('a'));
}

TEST(LookupAbbrevTest, Tables) {
  EXPECT_EQ(lookup_abbrev("tqm", Lang::Es), "te quiero mucho");
  EXPECT_EQ(lookup_abbrev("ñ", Lang::Pt), "não");
  EXPECT_EQ(lookup_abbrev("xké", Lang::It), "perché");
  EXPECT_EQ(lookup_abbrev("w8", Lang::Nl), "wacht");
  EXPECT_FALSE(lookup_abbrev("tqm", Lang::En).has_value());
  // Keys match case-sensitively, so capitals must be lowered before the lookup.
  EXPECT_FALSE(lookup_abbrev("TQM", Lang::Es).has_value());
}

}  // namespace
}  // namespace speak_test
}  // namespace qv::voice_chat
