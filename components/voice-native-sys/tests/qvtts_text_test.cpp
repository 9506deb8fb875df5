// qv/voice_native_sys/qvtts_text_test.cpp - text preparation on its case list, the tokenizer
// with byte fallback and its inverse, sentence and clause breaks, and chunking under a budget.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/text_impl.hpp"
#include "qvtts/tokenizer_impl.hpp"

namespace qv::voice_native_sys {
namespace qvtts_text_test {
namespace {

using testing::EngineTest;
namespace t = qv::testing;
using qvtts::Hparams;

// Checks the text side of synthesis without producing audio, from raw text through token ids to
// chunks under a token budget. The preparation cases need only the Hparams that settings builds
// from this struct, while the tokenizer cases borrow the vocabulary of an opened micro model.
// Breaks are lists of positions in the token ids that include both ends, so n entries delimit n -
// 1 pieces. Chunks come back as text and still need prepare_text, which adds the final full stop.
struct Settings {
  bool capitalize = false;
  bool terminal = false;
  bool pad = false;
  bool semicolons = false;
  std::vector<std::string> from{};
  std::vector<std::string> to{};
};

// Copies just the text settings and leaves the other fields at their defaults. The entries of from
// and to pair up by position, so both lists need the same length.
Hparams settings(const Settings& s) {
  Hparams h;
  h.capitalize_first_letter = s.capitalize;
  h.append_terminal_punctuation = s.terminal;
  h.pad_with_spaces = s.pad;
  h.remove_semicolons = s.semicolons;
  h.replace_from = s.from;
  h.replace_to = s.to;
  return h;
}

TEST(PrepareText, FollowsEachSettingOnItsCases) {
  // Even with no setting on, the ends are trimmed, line breaks become spaces and double spaces
  // shrink in a single pass. Three spaces are one pair and one left over, giving two; four are two
  // pairs, also giving two.
  const Settings none;
  // The letters are picked where simple rules break: U+00FF maps out of its block to U+0178,
  // U+03C2 goes to U+03A3, and U+00F7 sits among the lower-case letters but is a sign and stays.
  // In Latin Extended the lower-case code can be odd (U+0101) or even (U+013A).
  const Settings caps{.capitalize = true};
  // A trailing comma or dash gives way to the full stop, and a comma inside a closing quote is
  // replaced inside it. Text that already ends in a mark, or has nothing but brackets, stays as it
  // is.
  const Settings stop{.terminal = true};
  // Short text gets eight leading spaces; five words get none.
  const Settings pad{.pad = true};
  const Settings semi{.semicolons = true};
  // With a replacement list the clean-up is stricter: a whitespace run, tabs and the wide space
  // included, becomes one space, and a comma right after a full stop is dropped.
  const Settings quote{.from = {"\u2019"}, .to = {"'"}};
  // In "abx" the two-letter entry is not applied while the single "x" becomes "y", so the result
  // is "aby" and not "Zy".
  const Settings pair{.from = {"ab", "x"}, .to = {"Z", "y"}};
  struct Case {
    const Settings* s;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {&none, "  Hello  ", "Hello"},
      {&caps, "\u00E9lan", "\u00C9lan"},
      {&caps, "\u00FFes", "\u0178es"},
      {&caps, "\u03C2", "\u03A3"},
      {&caps, "\u0436", "\u0416"},
      {&caps, "\u0101b", "\u0100b"},
      {&caps, "\u013Ab", "\u0139b"},
      {&caps, "\u0451", "\u0401"},
      {&caps, "\u00F7x", "\u00F7x"},
      {&caps, "1abc", "1abc"},
      {&stop, "Hello", "Hello."},
      {&stop, "Hello,", "Hello."},
      {&stop, "Hello ,,", "Hello."},
      {&stop, "Wait \u2014", "Wait."},
      {&stop, "He said \u201Cyes\u201D", "He said \u201Cyes\u201D."},
      {&stop, "He said \u201Cyes,\u201D", "He said \u201Cyes.\u201D"},
      {&stop, "(ok)", "(ok)."},
      {&stop, "Why?", "Why?"},
      {&stop, "Wait\u2026", "Wait\u2026"},
      {&stop, "))", "))"},
      {&pad, "Hi there", "        Hi there"},
      {&pad, "one two three four five", "one two three four five"},
      {&none, "a   b", "a  b"},
      {&none, "a    b", "a  b"},
      {&none, "a\nb", "a b"},
      {&none, "a\r\n b", "a  b"},
      {&semi, "a; b", "a, b"},
      {&quote, "It\u2019s", "It's"},
      {&quote, "Yes. , well", "Yes. well"},
      {&quote, "Yes.,well", "Yes.well"},
      {&quote, "a \t\u3000 b", "a b"},
      {&pair, "abx", "aby"},
  };
  for (const Case& c : cases) {
    const auto got = qvtts::prepare_text(settings(*c.s), c.in);
    EXPECT_TRUE(got.ok) << c.in;
    EXPECT_EQ(got.text, c.out) << c.in;
  }
  // The class is 3 for few words and 1 from five on. Synthesis adds 2 to it for its default count
  // of frames after the end of speech.
  EXPECT_EQ(qvtts::prepare_text(settings(none), "  Hello  ").word_class, 3);
  EXPECT_EQ(qvtts::prepare_text(settings(none), "one two three four five").word_class, 1);
  // The second string has a no-break space and a line separator, so trimming ASCII blanks would
  // not be enough. The terminal setting must not turn blank text into a lone full stop.
  for (const char* empty : {"", " \t\u00A0\u2028 "}) {
    const auto got = qvtts::prepare_text(settings(stop), empty);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.text, "");
  }
  // A replacement that leaves nothing fails too.
  EXPECT_FALSE(qvtts::prepare_text(settings({.from = {"x"}, .to = {""}}), "xx").ok);
}

TEST(Utf8, DecodesLenientlyAndEncodesEveryValue) {
  EXPECT_EQ(qvtts::decode_utf8("a\xC3\xA9\xE2\x96\x81\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xE9, 0x2581, 0x1F600}));
  // Bytes that cannot start a sequence come through as their own value instead of raising an error
  // or being dropped.
  EXPECT_EQ(qvtts::decode_utf8("\x80z\xFF"), (std::u32string{0x80, U'z', 0xFF}));
  // A three-byte sequence cut after two bytes keeps the bits it has: 0xE2 gives 2, 0x96 gives
  // 0x16, and (2 << 6) | 0x16 is 0x96.
  EXPECT_EQ(qvtts::decode_utf8("\xE2\x96"), (std::u32string{(0x2u << 6) | 0x16}));
  EXPECT_EQ(qvtts::encode_utf8(U"a\u00E9\u2581\U0001F600"), "a\xC3\xA9\xE2\x96\x81\xF0\x9F\x98\x80");
}

class Tokenizer : public EngineTest {
 protected:
  void SetUp() override {
    ctx_ = open(write(t::micro_model()));
    ASSERT_TRUE(ctx_);
  }
  const qvtts::Vocabulary& vocab() const { return ctx_->vocab; }
  // at throws for a piece the vocabulary lacks, so a misspelt expectation fails the test instead
  // of inserting an id.
  std::int32_t id(const std::string& piece) const { return ctx_->vocab.piece_map.at(piece); }
  std::vector<std::int32_t> tokenize(const std::string& text) { return qvtts::tokenize(vocab(), text, warnings_); }

  QvtContextPtr ctx_;
  qvtts::TokenizerWarnings warnings_;
};

// UTF-8 bytes of U+2581, the mark that stands for a space at the start of a word.
const std::string kMarker = "\xE2\x96\x81";

TEST_F(Tokenizer, PrefersWholeWordsAndFallsBackToBytes) {
  EXPECT_EQ(tokenize("hello world"), (std::vector{id(kMarker + "hello"), id(kMarker + "world")}));
  // "hi" is no piece of the vocabulary, so it falls apart into the marker and its letters.
  EXPECT_EQ(tokenize("hi"), (std::vector{id(kMarker), id("h"), id("i")}));
  // The text becomes marker, a, marker, marker, b. Only the first marker joins its letter, since
  // "b" has no whole-word piece here.
  EXPECT_EQ(tokenize("a  b"), (std::vector{id(kMarker + "a"), id(kMarker), id(kMarker), id("b")}));
  // "é" has no piece: its two UTF-8 bytes come out as byte pieces, and back as "é".
  const auto ids = tokenize("h\u00E9");
  EXPECT_EQ(ids, (std::vector{id(kMarker), id("h"), vocab().byte_table[0xC3], vocab().byte_table[0xA9]}));
  EXPECT_EQ(qvtts::detokenize(vocab(), ids, 0, ids.size()), "h\u00E9");
  EXPECT_EQ(qvtts::detokenize(vocab(), ids, 1, ids.size()), "h\u00E9");
  const auto words = tokenize("hello world");
  EXPECT_EQ(qvtts::detokenize(vocab(), words, 0, 2), "hello world");
  // A range that begins inside the text also loses the space of its first word, so pieces cut at
  // breaks need no trimming.
  EXPECT_EQ(qvtts::detokenize(vocab(), words, 1, 2), "world");
}

TEST_F(Tokenizer, FindsOneSentenceBreakAroundADecimalPoint) {
  const auto sentence = qvtts::break_ids(vocab(), false, warnings_);
  EXPECT_EQ(sentence, (std::vector{id("."), id("!"), id("..."), id("?")}));
  EXPECT_EQ(qvtts::break_ids(vocab(), true, warnings_), (std::vector{id(","), id(";"), id(":")}));
  const auto ids = tokenize("It costs 3.5 euros. Then more.");
  const auto breaks = qvtts::find_breaks(vocab(), ids, sentence, true);
  // Start, the position after "euros." and the end. The point in 3.5 does not count in sentence
  // mode.
  ASSERT_EQ(breaks.size(), 3u);
  EXPECT_EQ(qvtts::detokenize(vocab(), ids, breaks[0], breaks[1]), "It costs 3.5 euros.");
  EXPECT_EQ(qvtts::detokenize(vocab(), ids, breaks[1], breaks[2]), "Then more.");
  // Out of sentence mode the decimal point is a break like any other; a run of marks is one.
  EXPECT_EQ(qvtts::find_breaks(vocab(), ids, sentence, false).size(), 4u);
  EXPECT_EQ(qvtts::find_breaks(vocab(), tokenize("Really?! Yes"), sentence, true).size(), 3u);
  const auto plain = tokenize("no marks");
  EXPECT_EQ(qvtts::find_breaks(vocab(), plain, sentence, true), (std::vector<std::size_t>{0, plain.size()}));
}

// n tokens: the word "a" n - 1 times and a full stop.
std::string sentence_of(int tokens, const char* end = ".") {
  std::string s;
  for (int i = 0; i < tokens - 1; ++i) s += i ? " a" : "a";
  return s + end;
}

TEST_F(Tokenizer, PacksSentencesUnderTheBudget) {
  const Hparams hp = settings({.terminal = true});
  // 30 + 25 = 55 tokens exceed 50, so the sentences stay apart; the next case has 20 + 25 = 45 and
  // is joined.
  const auto two = qvtts::split_into_chunks(hp, vocab(), sentence_of(30) + " " + sentence_of(25), 50, warnings_);
  EXPECT_EQ(two, (std::vector{sentence_of(30), sentence_of(25)}));
  const auto one = qvtts::split_into_chunks(hp, vocab(), sentence_of(20) + " " + sentence_of(25), 50, warnings_);
  EXPECT_EQ(one, (std::vector{sentence_of(20) + " " + sentence_of(25)}));
  EXPECT_TRUE(qvtts::split_into_chunks(hp, vocab(), "   ", 50, warnings_).empty());
  // A long sentence without a clause break stays whole, above the budget.
  EXPECT_EQ(qvtts::split_into_chunks(hp, vocab(), sentence_of(40), 30, warnings_), (std::vector{sentence_of(40)}));
}

TEST_F(Tokenizer, ALongSentenceIsCutAtClausesAndAChunkEndingAtACommaGetsAFullStop) {
  const Hparams hp = settings({.terminal = true});
  // One sentence of 26 + 15 = 41 tokens against a budget of 30, with the comma as the only place
  // to cut.
  const std::string text = sentence_of(26, ",") + " " + sentence_of(15);
  const auto chunks = qvtts::split_into_chunks(hp, vocab(), text, 30, warnings_);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], sentence_of(26, ","));
  EXPECT_EQ(chunks[1], sentence_of(15));
  // Splitting leaves the comma in the chunk; the full stop appears only when the chunk is
  // prepared.
  EXPECT_EQ(qvtts::prepare_text(hp, chunks[0]).text, sentence_of(26));
}

TEST_F(EngineTest, AWordMarkerPieceDoesNotHideTheFullStop) {
  // With a piece "▁." the first id of ".!...?" is that piece, and "." itself must still break.
  t::Vocabulary v = t::default_vocabulary();
  // Tokens and scores are parallel lists, so a new piece needs an entry in both.
  v.tokens.push_back(kMarker + ".");
  v.scores.push_back(-0.5f);
  t::ModelOptions o = t::micro_model();
  o.tokens = v.tokens;
  o.scores = v.scores;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  qvtts::TokenizerWarnings w;
  const auto ids = qvtts::break_ids(ctx->vocab, false, w);
  const auto has = [&](const std::string& piece) {
    return std::find(ids.begin(), ids.end(), ctx->vocab.piece_map.at(piece)) != ids.end();
  };
  EXPECT_TRUE(has("."));
  EXPECT_TRUE(has(kMarker + "."));
  EXPECT_TRUE(has("?"));
  const auto text = qvtts::tokenize(ctx->vocab, "hello. world", w);
  // Three positions mean that the mark after "hello" was recognised as a break.
  EXPECT_EQ(qvtts::find_breaks(ctx->vocab, text, ids, true).size(), 3u);
}

TEST_F(EngineTest, AByteWithoutBytePieceIsSkippedWithOneWarning) {
  t::Vocabulary v = t::default_vocabulary();
  const auto gone = std::find(v.tokens.begin(), v.tokens.end(), "<0xC3>");
  // Goes first because it needs the position of gone, and erasing from tokens makes that iterator
  // invalid.
  v.scores.erase(v.scores.begin() + (gone - v.tokens.begin()));
  v.tokens.erase(gone);
  t::ModelOptions o = t::micro_model();
  o.tokens = v.tokens;
  o.scores = v.scores;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  // -1 marks a byte without a piece and must never be emitted as an id.
  EXPECT_EQ(ctx->vocab.byte_table[0xC3], -1);
  qvtts::TokenizerWarnings w;
  // Both rounds share one warnings object, which is what limits the message to a single line.
  for (int i = 0; i < 2; ++i) {
    const auto ids = qvtts::tokenize(ctx->vocab, "\u00E9", w);
    // Only the byte 0xC3 is lost; the second byte of the letter still yields its piece.
    EXPECT_EQ(ids, (std::vector{ctx->vocab.piece_map.at(kMarker), ctx->vocab.byte_table[0xA9]}));
  }
  int warnings = 0;
  for (const auto& line : log_.lines()) warnings += line.level == QVT_LOG_WARN && line.text.starts_with("[Tokenizer]");
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace qvtts_text_test
}  // namespace qv::voice_native_sys
