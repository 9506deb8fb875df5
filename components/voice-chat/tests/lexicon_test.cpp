// qv/voice_chat/lexicon_test.cpp - word-list parsing and the built-in tables.
#include "qv/voice_chat/lexicon.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qv::voice_chat {
namespace lexicon_test {
namespace {

using voice_core::Lang;

// Feeds parse_lexicon hand-written lines to show which it keeps, then checks the built-in tables
// of each language: rules that hold for whole lists, a few chosen rows, the word endings and the
// words common to several languages. The built-in lists come from lexicon_entries, and
// common_word_langs answers with a bit mask of languages.
TEST(LexiconTest, ParseSkipsMalformedLines) {
  // A line needs four tab-separated fields: word, severity, category letter and flags. Severity 4,
  // category x, three or five fields, an unknown flag or an empty word each lose the line, and
  // only that line.
  const auto entries = parse_lexicon(
      "# comment\n"
      "   # indented comment\n"
      "good\t1\tg\t-\n"
      "sev4\t4\tg\t-\n"
      "catx\t1\tx\t-\n"
      "three\t1\tg\n"
      "five\t1\tg\t-\textra\n"
      "flag\t1\tg\tweird\n"
      "both\t2\ti\texact, global\n"
      "ctxonly\t3\ts\t-,ctx\n"
      "none\t3\to\t,,\n"
      "crlf\t1\tg\tstem\r\n"
      "  spaced word \t 2 \t o \t regional,embed \n"
      "\t1\tg\t-\n");
  // Six of the fourteen lines survive, in input order: good, both, ctxonly, none, crlf, "spaced
  // word". The assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(entries.size(), 6U);
  EXPECT_EQ(entries[0].word, "good");
  EXPECT_EQ(entries[0].severity, Severity::Mild);
  // The flag list reads "exact, global", so the space after the comma must be trimmed for global
  // to be recognised.
  EXPECT_TRUE(entries[1].exact && entries[1].global && !entries[1].ctx);
  EXPECT_EQ(entries[1].category, ModerationCategory::Insult);
  // A "-" beside a real flag is ignored and does not reject the line.
  EXPECT_TRUE(entries[2].ctx && !entries[2].exact);
  EXPECT_EQ(entries[2].severity, Severity::Strong);
  // The flags field was ",,": empty names between commas set nothing and are no error.
  EXPECT_FALSE(entries[3].exact || entries[3].ctx || entries[3].embed || entries[3].stem || entries[3].global ||
               entries[3].regional);
  // The carriage return has to go before the flags are read, or "stem\r" would be an unknown name
  // and cost the line, as "weird" did.
  EXPECT_EQ(entries[4].word, "crlf");
  EXPECT_TRUE(entries[4].stem);
  // Spaces around a field are trimmed, while the one inside the word stays.
  EXPECT_EQ(entries[5].word, "spaced word");
  EXPECT_TRUE(entries[5].regional && entries[5].embed);
  EXPECT_EQ(entries[5].category, ModerationCategory::Hate);
}

TEST(LexiconTest, BuiltInListsHaveTheDocumentedShape) {
  std::size_t total = 0;
  for (const Lang lang : voice_core::kAllLangs) {
    const auto entries = lexicon_entries(lang);
    EXPECT_EQ(entries, lexicon_entries(lang)) << "parsed once and shared";
    EXPECT_FALSE(entries->empty());
    total += entries->size();
    for (const auto& e : *entries) {
      // A Moderator also takes the global entries of languages that were not selected, so this
      // flag is reserved for hate words.
      if (e.global) {
        EXPECT_EQ(e.category, ModerationCategory::Hate) << e.word;
      }
      // An exact entry has to be a single word; phrases cannot carry the flag.
      if (e.exact) {
        EXPECT_EQ(e.word.find(' '), std::string::npos) << e.word;
      }
    }
    EXPECT_TRUE(exception_words(lang).starts_with("# Excepciones (")) << voice_core::lang_code(lang);
  }
  // A lower bound, so the lists can grow without touching the test.
  EXPECT_GT(total, 200U);
}

TEST(LexiconTest, TellingRows) {
  struct Case {
    Lang lang;
    std::string_view word;
    Severity severity;
    ModerationCategory category;
    bool exact, ctx, embed, stem;
  };
  const Case cases[] = {
      {Lang::En, "damn", Severity::Mild, ModerationCategory::Profanity, false, false, false, false},
      {Lang::En, "wtf", Severity::Mild, ModerationCategory::Profanity, true, false, false, false},
      {Lang::Es, "mierda", Severity::Mild, ModerationCategory::Profanity, false, false, false, true},
      {Lang::Es, "hostia", Severity::Mild, ModerationCategory::Profanity, false, true, false, false},
      {Lang::De, "scheiße", Severity::Mild, ModerationCategory::Profanity, false, false, true, false},
      {Lang::Nl, "klote", Severity::Mild, ModerationCategory::Profanity, false, false, true, false},
  };
  for (const auto& c : cases) {
    const auto entries = lexicon_entries(c.lang);
    // Finds the first entry with this spelling; a second row for the same word would go unchecked.
    const auto it = std::find_if(entries->begin(), entries->end(), [&](const LexiconEntry& e) { return e.word == c.word; });
    ASSERT_NE(it, entries->end()) << c.word;
    EXPECT_EQ(it->severity, c.severity) << c.word;
    EXPECT_EQ(it->category, c.category) << c.word;
    // One comparison covers four flags; global and regional are not looked at here.
    EXPECT_EQ(std::tuple(it->exact, it->ctx, it->embed, it->stem), std::tuple(c.exact, c.ctx, c.embed, c.stem)) << c.word;
  }
}

TEST(LexiconTest, SuffixesAndCommonWords) {
  EXPECT_EQ(valid_suffixes(Lang::Es).size(), 35U);
  EXPECT_EQ(valid_suffixes(Lang::It).front(), "s");
  EXPECT_EQ(valid_suffixes(Lang::En).size(), 12U);
  EXPECT_EQ(valid_suffixes(Lang::Fr).size(), 4U);
  EXPECT_EQ(valid_suffixes(Lang::Nl).back(), "jes");
  // Each language owns the bit at its index, and the mask has room for eight.
  const auto bit = [](Lang l) { return static_cast<std::uint8_t>(1U << voice_core::lang_index(l)); };
  // Masking lets "de" belong to further languages without failing, and value_or(0) turns a missing
  // word into a failure. The checks below demand the exact set instead.
  EXPECT_EQ(common_word_langs("de").value_or(0) & (bit(Lang::Es) | bit(Lang::Pt) | bit(Lang::Fr) | bit(Lang::Nl)),
            bit(Lang::Es) | bit(Lang::Pt) | bit(Lang::Fr) | bit(Lang::Nl));
  EXPECT_EQ(common_word_langs("was"), bit(Lang::En) | bit(Lang::De));
  EXPECT_EQ(common_word_langs("você"), bit(Lang::Pt));
  EXPECT_EQ(common_word_langs("ça"), bit(Lang::Fr));
  // An unlisted word yields no value at all, not an empty mask.
  EXPECT_EQ(common_word_langs("zzzz"), std::nullopt);
}

}  // namespace
}  // namespace lexicon_test
}  // namespace qv::voice_chat
