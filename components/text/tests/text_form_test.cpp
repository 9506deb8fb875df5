// Tests of the text form that chat is compared in.
#include "qv/text/text_form.hpp"

#include <gtest/gtest.h>

namespace qv::text {
namespace text_form_test {
namespace {

TEST(TextForm, LowersFoldsSplitsAndStrips) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"  \xC2\xA1Hola,   MUNDO!!  ", "hola mundo"},  // ¡Hola, MUNDO!!
      {"\xC3\x91" "and\xC3\xBA", "nandu"},            // Ñandú
      {"\xC2\xA1S\xC3\xAD!", "si"},                   // ¡Sí!
      {"\xC3\x80\xC3\x87\xC3\x8B\xC3\x8F\xC3\x95\xC3\x9C", "aceiou"},  // ÀÇËÏÕÜ
      {"\xC3\xB8 \xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC3\xB8 \xC5\x82od\xC5\xBA"},  // ø łódź: only the table folds
      {"...", ""},
      {"", ""},
      {"a\xE3\x80\x80" "b\tc\nd", "a b c d"},     // U+3000 and ASCII white space split
      {"don't stop", "don't stop"},                // inner punctuation stays
      {"#1 (dos)", "1 dos"},
      {"\xE2\x9D\xA4\xEF\xB8\x8F rojo", "rojo"},   // an emoji alone is no word
      {"\xE4\xBD\xA0\xE5\xA5\xBD!", "\xE4\xBD\xA0\xE5\xA5\xBD"},  // 你好!
      {"\xD9\xA3 votos", "\xD9\xA3 votos"},        // an Arabic-Indic digit is a digit
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_text(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace text_form_test
}  // namespace qv::text
