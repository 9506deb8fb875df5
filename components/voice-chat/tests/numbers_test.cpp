// qv/voice_chat/numbers_test.cpp - number words, one table of cases per language.
#include "qv/voice_chat/numbers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace numbers_test {
namespace {

using voice_core::Lang;

// Compares number_words with the expected wording, one table per language, with rows picked where
// the grammar changes form. check() runs a table for one language; the last two tests cover values
// too large for words and the way output is appended to existing text.
struct Case {
  std::uint64_t value;
  std::string_view want;
};

void check(Lang lang, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    // A fresh string for each row, because number_words appends: a reused one would hold "cero
    // uno" by the second row.
    std::string out;
    number_words(c.value, lang, out);
    EXPECT_EQ(out, c.want) << voice_core::lang_code(lang) << " " << c.value;
  }
}

// "uno" shortens before a noun, so 21 is "veintiuno" but 21000 "veintiún mil", and a lone thousand
// is plain "mil". A thousand million has no word of its own: 1000000000 is "mil millones".
TEST(NumberWordsTest, Spanish) {
  check(Lang::Es, {
      {0, "cero"}, {1, "uno"}, {15, "quince"}, {16, "dieciséis"}, {21, "veintiuno"}, {22, "veintidós"},
      {30, "treinta"}, {31, "treinta y uno"}, {99, "noventa y nueve"}, {100, "cien"}, {101, "ciento uno"},
      {121, "ciento veintiuno"}, {500, "quinientos"}, {1000, "mil"}, {1001, "mil uno"},
      {2021, "dos mil veintiuno"}, {21000, "veintiún mil"}, {31000, "treinta y un mil"}, {100000, "cien mil"},
      {101000, "ciento un mil"}, {1000000, "un millón"}, {2500000, "dos millones quinientos mil"},
      {21000000, "veintiún millones"}, {31000000, "treinta y un millones"}, {1000000000, "mil millones"},
      {999999999999, "novecientos noventa y nueve mil novecientos noventa y nueve millones novecientos noventa "
                     "y nueve mil novecientos noventa y nueve"},
  });
}

// Only tens and units are hyphenated, and no "and" is inserted. Groups of zero are skipped:
// 1000000001 goes straight from "one billion" to "one".
TEST(NumberWordsTest, English) {
  check(Lang::En, {
      {0, "zero"}, {7, "seven"}, {13, "thirteen"}, {20, "twenty"}, {21, "twenty-one"}, {115, "one hundred fifteen"},
      {999, "nine hundred ninety-nine"}, {1000, "one thousand"}, {1234, "one thousand two hundred thirty-four"},
      {2000000, "two million"}, {1000000001, "one billion one"},
      {999999999999, "nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred "
                     "ninety-nine thousand nine hundred ninety-nine"},
  });
}

// After the thousands, "e" appears before a rest below a hundred or a round hundred, as in "mil e
// um" and "mil e cem", but not in "mil duzentos e trinta e quatro".
TEST(NumberWordsTest, Portuguese) {
  check(Lang::Pt, {
      {0, "zero"}, {1, "um"}, {16, "dezesseis"}, {21, "vinte e um"}, {100, "cem"}, {101, "cento e um"},
      {121, "cento e vinte e um"}, {1000, "mil"}, {1001, "mil e um"}, {1100, "mil e cem"},
      {1234, "mil duzentos e trinta e quatro"}, {2000, "dois mil"}, {1000000, "um milhão"},
      {2500000, "dois milhões e quinhentos mil"}, {1000000000, "um bilhão"}, {3000000000, "três bilhões"},
  });
}

// The plural s of "vingts" and "cents" falls away before another numeral and before "mille", but
// stays before "millions": 80000 is "quatre-vingt mille", 200000000 "deux cents millions". "et"
// joins 21 and 71 but not 81 or 91.
TEST(NumberWordsTest, French) {
  check(Lang::Fr, {
      {0, "zéro"}, {17, "dix-sept"}, {21, "vingt et un"}, {22, "vingt-deux"}, {70, "soixante-dix"},
      {71, "soixante et onze"}, {72, "soixante-douze"}, {77, "soixante-dix-sept"}, {80, "quatre-vingts"},
      {81, "quatre-vingt-un"}, {90, "quatre-vingt-dix"}, {91, "quatre-vingt-onze"}, {99, "quatre-vingt-dix-neuf"},
      {100, "cent"}, {101, "cent un"}, {200, "deux cents"}, {201, "deux cent un"}, {280, "deux cent quatre-vingts"},
      {1000, "mille"}, {2000, "deux mille"}, {80000, "quatre-vingt mille"}, {200000, "deux cent mille"},
      {1000000, "un million"}, {200000000, "deux cents millions"}, {1000000000, "un milliard"},
      {2000000001, "deux milliards un"},
  });
}

// Everything below a million is one word, with "eins" only at its very end: 1001 is
// "eintausendeins", 101000 "einhunderteintausend". Before "Millionen" it turns into "eine", and
// 101 loses its leading "ein": "hunderteine Millionen".
TEST(NumberWordsTest, German) {
  check(Lang::De, {
      {0, "null"}, {1, "eins"}, {12, "zwölf"}, {21, "einundzwanzig"}, {30, "dreißig"}, {100, "einhundert"},
      {101, "einhunderteins"}, {1000, "eintausend"}, {1001, "eintausendeins"},
      {2345, "zweitausenddreihundertfünfundvierzig"}, {101000, "einhunderteintausend"}, {1000000, "eine Million"},
      {1000001, "eine Million eins"}, {2000000, "zwei Millionen"}, {21000000, "einundzwanzig Millionen"},
      {101000000, "hunderteine Millionen"}, {201000000, "zweihunderteine Millionen"},
      {1000000000, "eine Milliarde"}, {3000000000, "drei Milliarden"},
  });
}

// Tens and hundreds drop a vowel before another: "ventuno", "centottanta". A closing "tre" takes
// an accent only inside a longer word, so 23 is "ventitré", while 23000 is "ventitremila" and
// 2000000003 ends in a plain "tre".
TEST(NumberWordsTest, Italian) {
  check(Lang::It, {
      {0, "zero"}, {3, "tre"}, {13, "tredici"}, {21, "ventuno"}, {23, "ventitré"}, {28, "ventotto"},
      {100, "cento"}, {103, "centotré"}, {180, "centottanta"}, {200, "duecento"}, {1000, "mille"},
      {1003, "milletré"}, {1023, "milleventitré"}, {1200, "milleduecento"}, {2000, "duemila"},
      {2003, "duemilatré"}, {3000, "tremila"}, {23000, "ventitremila"}, {2023, "duemilaventitré"},
      {1000000, "un milione"}, {3000000, "tre milioni"}, {23000000, "ventitré milioni"},
      {1000000000, "un miliardo"}, {2000000003, "due miliardi tre"},
  });
}

// Units come before tens, and the joining "en" takes a diaeresis after a final e: "tweeëntwintig"
// but "vierentwintig". A space follows "duizend": 2300 is "tweeduizend driehonderd".
TEST(NumberWordsTest, Dutch) {
  check(Lang::Nl, {
      {0, "nul"}, {1, "één"}, {13, "dertien"}, {21, "eenentwintig"}, {22, "tweeëntwintig"}, {23, "drieëntwintig"},
      {24, "vierentwintig"}, {100, "honderd"}, {120, "honderdtwintig"}, {300, "driehonderd"}, {1000, "duizend"},
      {2000, "tweeduizend"}, {2300, "tweeduizend driehonderd"}, {1000000, "één miljoen"},
      {5000000000, "vijf miljard"},
  });
}

TEST(NumberWordsTest, HugeValuesAreReadDigitByDigit) {
  std::string out;
  // Words end at 999999999999, the largest value in the tables above; one more has 13 digits and
  // is spelled out.
  number_words(1000000000000, Lang::Es, out);
  EXPECT_EQ(out, "uno cero cero cero cero cero cero cero cero cero cero cero cero");
  // Without clearing, the English digits would be added after the Spanish ones.
  out.clear();
  number_words(18446744073709551615ULL, Lang::En, out);  // 20 digits: the first 16 are read
  EXPECT_EQ(out, "one eight four four six seven four four zero seven three seven zero nine five five");
}

// A space is added only when the text does not already end in one, so "tengo" and "x " both finish
// with single spaces.
TEST(NumberWordsTest, AppendsAfterASpace) {
  std::string out = "tengo";
  number_words(3, Lang::Es, out);
  EXPECT_EQ(out, "tengo tres");
  out = "x ";
  // read_digits takes text, so leading zeros survive, and the hyphen is skipped without a word.
  read_digits("0-07", Lang::En, out);
  EXPECT_EQ(out, "x zero zero seven");
}

}  // namespace
}  // namespace numbers_test
}  // namespace qv::voice_chat
