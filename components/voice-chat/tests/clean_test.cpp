// qv/voice_chat/clean_test.cpp - cleaning chat text for speech.
#include "qv/voice_chat/clean.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace clean_test {
namespace {

// Runs clean_text on tables of chat messages and compares the outcome, the cleaned text and the
// letter count with each row. A row names an outcome or options only when it departs from Complete
// and the default CleanOptions. check() walks a table, and the four constants below hold option
// sets that the rows share.
struct Case {
  std::string_view text;
  std::string_view want;
  std::size_t letters;
  CleanOutcome outcome = CleanOutcome::Complete;
  CleanOptions options = {};
};

// The output starts as "stale", so a clean_text that appended to it or left it alone would fail
// the text comparison.
void check(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    std::string out = "stale";
    const CleanResult r = clean_text(c.text, c.options, out);
    EXPECT_EQ(r.outcome, c.outcome) << c.text;
    // A message dropped for its link is judged by outcome alone; the "" and 0 in such a row are
    // never compared.
    if (r.outcome == CleanOutcome::DroppedForLink) continue;
    EXPECT_EQ(out, c.want) << c.text;
    EXPECT_EQ(r.letters, c.letters) << c.text;
  }
}

constexpr CleanOptions kSay{120, LinkPolicy::Say, EmojiMode::Omit};
constexpr CleanOptions kDrop{120, LinkPolicy::Drop, EmojiMode::Omit};
constexpr CleanOptions kName{120, LinkPolicy::Remove, EmojiMode::Name};
constexpr CleanOptions kWord{120, LinkPolicy::Remove, EmojiMode::Word};

// One message runs under three link policies. The marker U+E000 adds no letter, so "mira" still
// counts 4. Dots alone make no link: "e.g. 3.14 foo.bar" stays whole, with 2 + 3 + 3 = 8 letters.
TEST(CleanTextTest, Links) {
  check({
      {"mira www.Example.com", "mira", 4},
      {"mira www.Example.com", "mira \uE000", 4, CleanOutcome::Complete, kSay},
      {"mira www.Example.com", "", 0, CleanOutcome::DroppedForLink, kDrop},
      {"ve a hola.es ya", "ve a ya", 5},
      {"Example.COM/path?x=1", "", 0},
      {"(https://x.io/a)", "", 0},
      {"ftp://host", "", 0},
      {"e.g. 3.14 foo.bar", "e.g. 3.14 foo.bar", 8},
  });
}

// With EmojiMode::Name each kept emoji counts as a letter, at most three are kept, and a repeat
// needs a letter in between. With EmojiMode::Word the first run becomes one U+E002, which counts
// nothing, and the later emoji vanishes: "hola" plus "y" gives 5.
TEST(CleanTextTest, MentionsEmoticonsAndEmoji) {
  check({
      {"@juan hola", "juan hola", 8},
      {"@@", "", 0},
      {":)", "", 0},
      {":)", "\U0001F642", 1, CleanOutcome::Complete, kName},
      {"\U0001F525\U0001F602\U0001F44D\U0001F339", "\U0001F525 \U0001F602 \U0001F44D", 3, CleanOutcome::Complete, kName},
      {"\U0001F525\U0001F525\U0001F525", "\U0001F525", 1, CleanOutcome::Complete, kName},
      {"\U0001F525 1 \U0001F525", "\U0001F525 1", 1, CleanOutcome::Complete, kName},   // a digit does not reset
      {"\U0001F525 a \U0001F525", "\U0001F525 a \U0001F525", 3, CleanOutcome::Complete, kName},
      {"\U0001F44D\U0001F3FD", "\U0001F44D", 1, CleanOutcome::Complete, kName},  // skin tone dropped
      {"\u2764\ufe0f", "\u2764", 1, CleanOutcome::Complete, kName},
      {"\U0001F1EA\U0001F1F8", "\U0001F1EA\U0001F1F8", 1, CleanOutcome::Complete, kName},  // a flag
      {"hola\U0001F525\U0001F602 y \U0001F44D", "hola \uE002 y", 5, CleanOutcome::Complete, kWord},
      {"\U0001F525", "", 0},
  });
}

// Letters are counted before laughter and repeated words are shortened, but after character runs
// are: "jajajajaja" becomes "jaja" yet counts 10, while "nooooo" counts 3 as "noo". Digits keep
// their runs and count 0.
TEST(CleanTextTest, CensoredWordsLaughterAndRepeats) {
  check({
      {"eres un p*ta", "eres un", 6},
      {"m**rda", "", 0},
      {"hola*mundo", "", 0},
      {"hola*", "hola", 4},
      {"hola**", "", 0},
      {"****", "", 0},
      {"**hola**", "hola", 4},  // starts with a star: the trailing run is a separator
      {"jajajajaja", "jaja", 10},
      {"HAHAHAHA lol", "HAHA lol", 11},
      {"jajaja", "jaja", 6},
      {"jajaj", "jajaj", 5},
      {"hola hola hola hola", "hola hola", 16},
      {"Hola hola HOLA", "Hola hola", 12},
      {"nooooo!!!!", "noo!", 3},
      {"1000000", "1000000", 0},
      {"¿¿que??", "¿que?", 3},
      {"a\u0301\u0308\u0303b", "\u00e1b", 2},  // NFKC composes, remaining marks dropped
      {"h\u0336o\u0336l\u0336a\u0336", "hola", 4},
      {"50% #1 a&b", "50% 1 a b", 2},
      {"x \uE001 y", "x \uE001 y", 2},
  });
}

// A cut falls back to the last whole word, yet the count covers the dropped piece: the first 10
// characters, "hola que t", hold 8 letters although "hola que" has 7. A single long word is cut
// inside.
TEST(CleanTextTest, LengthLimit) {
  check({
      {"abcdefghij", "abcde", 5, CleanOutcome::Cut, {5, LinkPolicy::Remove, EmojiMode::Omit}},
      {"hola que tal", "hola que", 8, CleanOutcome::Cut, {10, LinkPolicy::Remove, EmojiMode::Omit}},
      {"hola que", "hola que", 7, CleanOutcome::Complete, {8, LinkPolicy::Remove, EmojiMode::Omit}},
      {"hola que", "hola", 4, CleanOutcome::Cut, {5, LinkPolicy::Remove, EmojiMode::Omit}},
  });
}

}  // namespace
}  // namespace clean_test
}  // namespace qv::voice_chat
