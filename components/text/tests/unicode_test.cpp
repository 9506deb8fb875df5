// Tests of Unicode properties, trimming, case mapping and normalisation.
#include "qv/text/unicode.hpp"

#include <gtest/gtest.h>

namespace qv::text {
namespace unicode_test {
namespace {

TEST(Unicode, TrimsWhiteSpaceIncludingNonAscii) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"hola", "hola"},
      {"  hola mundo  ", "hola mundo"},
      {"\xC2\xA0hola\xE3\x80\x80", "hola"},                     // U+00A0, U+3000
      {"\xC2\x85\xE2\x80\xA8x\xE2\x80\xA9\x0B\x0C", "x"},       // U+0085, U+2028, U+2029, VT, FF
      {"\xE2\x80\x8Bhola\xEF\xBB\xBF", "\xE2\x80\x8Bhola\xEF\xBB\xBF"},  // U+200B, U+FEFF are not white space
      {" a \xC2\xA0 b ", "a \xC2\xA0 b"},
      {" \xFF ", "\xFF"},                                        // an ill-formed byte is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Unicode, FullAndSimpleCaseMappingDiffer) {
  // ß: full upper is "SS", simple upper keeps it.
  EXPECT_EQ(to_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(to_upper_simple("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");
  // İ (U+0130): full lower is "i" + U+0307, simple lower is "i".
  EXPECT_EQ(to_lower("\xC4\xB0stanbul"), "i\xCC\x87stanbul");
  EXPECT_EQ(to_lower_simple("\xC4\xB0stanbul"), "istanbul");
  EXPECT_EQ(simple_lower(U'\u0130'), U'i');
  EXPECT_EQ(simple_upper(U'\u00DF'), U'\u00DF');
  // Full lowering sees the final sigma; simple lowering maps every Σ to σ.
  EXPECT_EQ(to_lower("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82");
  EXPECT_EQ(to_lower_simple("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x83");
  // The root mapping, not the Turkish one: "I" lowers to "i".
  EXPECT_EQ(to_lower("I"), "i");
  EXPECT_EQ(to_upper("\xC3\xB1" "and\xC3\xBA"), "\xC3\x91" "AND\xC3\x9A");
}

TEST(Unicode, CaseMappingReplacesIllFormedBytes) {
  EXPECT_EQ(to_upper("a\xC0" "b"), "A\xEF\xBF\xBD" "B");
  EXPECT_EQ(to_lower_simple("A\xF0\x9F\x98"), "a\xEF\xBF\xBD");
}

TEST(Unicode, CategoriesAndProperties) {
  EXPECT_EQ(general_category(U'A'), GeneralCategory::UppercaseLetter);
  EXPECT_EQ(general_category(U'\u00F1'), GeneralCategory::LowercaseLetter);
  EXPECT_EQ(general_category(U'\u0301'), GeneralCategory::NonspacingMark);
  EXPECT_EQ(general_category(U'7'), GeneralCategory::DecimalNumber);
  EXPECT_EQ(general_category(U'\u00BD'), GeneralCategory::OtherNumber);
  EXPECT_EQ(general_category(U'('), GeneralCategory::OpenPunctuation);
  EXPECT_EQ(general_category(U'\u20AC'), GeneralCategory::CurrencySymbol);
  EXPECT_EQ(general_category(U'\u3000'), GeneralCategory::SpaceSeparator);
  EXPECT_EQ(general_category(U'\u200D'), GeneralCategory::Format);
  EXPECT_EQ(general_category(U'\n'), GeneralCategory::Control);
  EXPECT_EQ(general_category(U'\uE000'), GeneralCategory::PrivateUse);
  EXPECT_EQ(general_category(char32_t{0xD800}), GeneralCategory::Surrogate);
  EXPECT_EQ(general_category(char32_t{0x10FFFF}), GeneralCategory::Unassigned);

  EXPECT_TRUE(is_mark(U'\u0301'));
  EXPECT_TRUE(is_mark(U'\u20E3'));  // enclosing keycap
  EXPECT_FALSE(is_mark(U'a'));
  EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three
  EXPECT_TRUE(is_numeric(U'\u2163'));  // Roman numeral four
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u00AA'));
  EXPECT_TRUE(is_alphabetic(U'\u4E2D'));
  EXPECT_FALSE(is_alphabetic(U'3'));
  EXPECT_TRUE(is_alphanumeric(U'3'));
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u2029'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
  EXPECT_TRUE(is_uppercase(U'\u00D1'));
  EXPECT_TRUE(is_lowercase(U'\u00DF'));
  EXPECT_FALSE(is_lowercase(U'1'));
  EXPECT_TRUE(is_emoji_presentation(U'\U0001F600'));
  EXPECT_FALSE(is_emoji_presentation(U'\u2764'));  // heavy heart: text by default
  EXPECT_FALSE(is_emoji_presentation(U'a'));
}

TEST(Unicode, Normalisation) {
  const std::string_view composed = "\xC3\xA9";      // é
  const std::string_view decomposed = "e\xCC\x81";   // e + U+0301
  EXPECT_EQ(normalize(decomposed, NormalForm::Nfc), composed);
  EXPECT_EQ(normalize(composed, NormalForm::Nfd), decomposed);
  EXPECT_EQ(normalize(decomposed, NormalForm::Nfkc), composed);
  // Compatibility forms fold only under NFKC: the "fi" ligature, full-width letters, superscripts.
  EXPECT_EQ(normalize("\xEF\xAC\x81", NormalForm::Nfc), "\xEF\xAC\x81");
  EXPECT_EQ(normalize("\xEF\xAC\x81", NormalForm::Nfkc), "fi");
  EXPECT_EQ(normalize("\xEF\xBC\xA8\xEF\xBD\x89\xC2\xB2", NormalForm::Nfkc), "Hi2");

  EXPECT_TRUE(is_normalized(composed, NormalForm::Nfc));
  EXPECT_FALSE(is_normalized(decomposed, NormalForm::Nfc));
  EXPECT_TRUE(is_normalized(decomposed, NormalForm::Nfd));
  EXPECT_FALSE(is_normalized("\xEF\xAC\x81", NormalForm::Nfkc));
  EXPECT_TRUE(is_normalized("plain ascii", NormalForm::Nfkc));
  // Ill-formed bytes are never in a normal form: normalising changes them to U+FFFD.
  EXPECT_FALSE(is_normalized("a\xFF", NormalForm::Nfc));
  EXPECT_EQ(normalize("a\xFF", NormalForm::Nfc), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace unicode_test
}  // namespace qv::text
