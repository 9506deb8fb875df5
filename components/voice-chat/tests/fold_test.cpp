// qv/voice_chat/fold_test.cpp - folding of disguised words and the simple fold.
#include "qv/voice_chat/fold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::voice_chat {
namespace fold_test {
namespace {

struct Forms {
  std::vector<std::string> single;
  std::vector<std::string> doubled;
  std::vector<std::string> masked;  // one per word; empty when the word has no masked form
};

Forms forms_of(std::string_view text) {
  FoldedText f;
  fold_text(f, text);
  Forms out;
  for (const auto& w : f.words) {
    out.single.emplace_back(f.single_of(w));
    out.doubled.emplace_back(f.double_of(w));
    out.masked.emplace_back(f.masked_of(w));
  }
  return out;
}

TEST(FoldTextTest, SingleFormsOfDisguisedWords) {
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"sh1t", {"shit"}},                    // leet digit among three Latin letters
      {"a1", {"a1"}},                        // one Latin letter: the digit stays
      {"2024", {}},                          // numbers never become letters
      {"b2b", {"b2b"}},                      // 2 is no leet digit
      {"a$$", {"as"}},                       // '$' is s, runs reduced
      {"p.u.t.a", {"puta"}},                 // dotted letters
      {"f.u", {"fu"}},
      {"end.", {"end"}},                     // a final dot ends the word
      {"f u c k", {"fuck", "uck", "fuc"}},   // spaced letters joined
      {"a b", {"a", "b"}},
      {"f u c k e", {"fucke", "ucke", "fuck", "uck"}},
      {"fuuuuuck", {"fuck"}},
      {"HeLLo", {"helo"}},
      {"f\u043ek", {"fok"}},                 // Cyrillic o inside a Latin word
      {"\u043f\u0440\u0418\u0432\u0435\u0442", {"привет"}},  // Cyrillic only: lower-cased, kept
      {"ni\u00f1o", {"niño"}},
      {"Stra\u00dfe", {"strase"}},           // ß -> ss, then the run is reduced
      {"\uff26\uff35\uff23\uff2b", {"fuck"}},  // full-width letters through NFKC
      {"f\u200duck", {"fuck"}},              // zero-width joiner dropped
      {"fu\ufe0fck", {"fuck"}},              // variation selector dropped
      {"f\U0001F525ck", {"f", "ck", "fck"}},  // emoji ends the word; the second reading joins
      {"s!lly", {"sily"}},                   // '!' before a letter is i; runs reduced
      {"wow!", {"wow"}},
      {"h#ll", {"h*l"}},
      {"c+t", {"ct", "ct"}},                  // '+' before a letter is t (ctt, runs reduced); joined reading drops it
      {"e\u0301te\u0301", {"ete"}},          // combining accents dropped
      {"\u0440\u0430ypal", {"paypal"}},      // Cyrillic look-alikes in a Latin token
  };
  for (const auto& c : cases) EXPECT_EQ(forms_of(c.text).single, c.want) << c.text;
}

TEST(FoldTextTest, DoubleAndMaskedForms) {
  struct Case {
    std::string_view text;
    std::string single, doubled, masked;
  };
  const Case cases[] = {
      {"f**k", "f*k", "f**k", "f**k"},
      {"fu**", "fu", "fu", "fu**"},
      {"**fu**", "fu", "fu", ""},
      {"fuuuuuck", "fuck", "fuuck", ""},
      {"f***", "f", "f", "f***"},
  };
  for (const auto& c : cases) {
    const Forms f = forms_of(c.text);
    ASSERT_EQ(f.single.size(), 1U) << c.text;
    EXPECT_EQ(f.single[0], c.single) << c.text;
    EXPECT_EQ(f.doubled[0], c.doubled) << c.text;
    EXPECT_EQ(f.masked[0], c.masked) << c.text;
  }
}

TEST(FoldTextTest, SpansPointIntoTheInput) {
  FoldedText f;
  const std::string text = "hola f u c k  sh1t";
  fold_text(f, text);
  ASSERT_EQ(f.words.size(), 5U);
  auto source = [&](std::size_t i) {
    return text.substr(f.words[i].source_start, f.words[i].source_end - f.words[i].source_start);
  };
  EXPECT_EQ(source(0), "hola");
  EXPECT_EQ(source(1), "f u c k");
  EXPECT_EQ(source(2), "u c k");
  EXPECT_EQ(source(3), "f u c");
  EXPECT_EQ(source(4), "sh1t");
  EXPECT_EQ(f.single, " hola fuck uck fuc shit ");
  EXPECT_EQ(f.doubled, "holafuckuckfucshit");
}

TEST(FoldTextTest, ScratchIsReused) {
  FoldedText f;
  fold_text(f, "uno dos tres");
  fold_text(f, "x");
  EXPECT_EQ(f.single, " x ");
  EXPECT_EQ(f.words.size(), 1U);
  fold_text(f, "");
  EXPECT_EQ(f.single, " ");
  EXPECT_TRUE(f.words.empty());
}

TEST(FoldSimpleTest, Cases) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"Hola, QUE tal!!", " hola que tal "},
      {"$h1t", " shit "},
      {"", " "},
      {"!!!", " "},
      {"sígueme  Y", " sigueme y "},
      {"gaaato", " gato "},
      {"Æsir", " æsir "},
      {"ÀÉÎÕÜÇÑÝß", " aeiouc"  "nys "},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    fold_simple(c.text, out);
    EXPECT_EQ(out, c.want) << c.text;
  }
}

TEST(FoldSimpleTest, FoldCharAndWord) {
  EXPECT_EQ(fold_char(U'Ö'), U'o');
  EXPECT_EQ(fold_char(U'ÿ'), U'y');
  EXPECT_EQ(fold_char(U'Ø'), U'ø');  // no base letter: lower-cased only
  EXPECT_EQ(fold_char(U'Ж'), U'ж');
  EXPECT_EQ(fold_word("!!!"), std::nullopt);
  EXPECT_EQ(fold_word("Ab"), std::optional<std::string>(" ab"));
  EXPECT_EQ(fold_list({"A", "b c"}), (std::vector<std::string>{" a ", " b c "}));
}

}  // namespace
}  // namespace fold_test
}  // namespace qv::voice_chat
