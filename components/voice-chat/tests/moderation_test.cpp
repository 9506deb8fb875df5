// qv/voice_chat/moderation_test.cpp - building a Moderator, scanning texts and rewriting them.
#include "qv/voice_chat/moderator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::voice_chat {
namespace moderation_test {
namespace {

using voice_core::Lang;

ModerationConfig config_for(std::vector<Lang> langs, ModerationPreset preset = ModerationPreset::Normal) {
  ModerationConfig c;
  c.langs = std::move(langs);
  c.preset = preset;
  return c;
}

// The source texts of the spans a scan would rewrite, with their actions.
std::vector<std::pair<std::string, ModerationAction>> spans_of(const Moderator& m, std::string_view text) {
  FoldedText f;
  m.scan(text, f);
  std::vector<std::pair<std::string, ModerationAction>> out;
  for (const auto& s : f.spans) {
    out.emplace_back(std::string(text.substr(s.source_start, s.source_end - s.source_start)),
                     static_cast<ModerationAction>(s.action));
  }
  return out;
}

bool hit(const Moderator& m, std::string_view text) {
  FoldedText f;
  return m.scan(text, f).hits > 0;
}

TEST(ModerationScanTest, EnglishMatchingRules) {
  const Moderator m(config_for({Lang::En}), Lang::En);
  ASSERT_TRUE(m.active());
  struct Case {
    std::string_view text;
    bool hit;
  };
  const Case cases[] = {
      {"fucking", true},         // valid ending
      {"fuckfuck", true},        // repetition of the matched text
      {"fuckhead", true},
      {"fuckery", false},        // "ery" is no ending
      {"cock", true},
      {"cocky", false},          // exception word
      {"sh1t", true},            // leet
      {"f.u.c.k", true},         // dotted letters
      {"f u c k", true},         // spaced letters
      {"\uff46\uff55\uff43\uff4b", true},  // full-width
      {"f*ck", true},            // masked variant in the pattern pass
      {"f***", true},            // wildcard pass, cost 0 against a four-letter word
      {"a$$", true},             // exact entry with a double letter, written with it
      {"asss", true},
      {"as", false},             // ... and not with one letter
      {"wtf", true},             // exact entry without double letters
      {"wtfff", true},           // matches however its letters repeat
      {"wtfs", false},           // exact: no endings
      {"class", false},          // exact entry inside a word
      {"hello shell", false},
      {"scrap book", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(m, c.text), c.hit) << c.text;
}

TEST(ModerationScanTest, ContextWordsCountOnlyBesideOthers) {
  const Moderator m(config_for({Lang::Es}), Lang::Es);
  FoldedText f;
  EXPECT_EQ(m.scan("hostia tio", f).hits, 0U);
  EXPECT_EQ(m.scan("hostia, mierda", f).hits, 2U);
  EXPECT_EQ(m.scan("mierdas", f).hits, 1U);    // plain ending
  EXPECT_EQ(m.scan("mierdita", f).hits, 1U);   // stem + ending that starts with a vowel
}

TEST(ModerationScanTest, ActionsByPresetAndHate) {
  struct Case {
    ModerationPreset preset;
    std::string_view text;
    ModerationAction want;
  };
  const Case cases[] = {
      {ModerationPreset::Normal, "damn", ModerationAction::Beep},     // mild
      {ModerationPreset::Normal, "shit", ModerationAction::Beep},     // medium
      {ModerationPreset::Normal, "cunt", ModerationAction::Skip},     // strong
      {ModerationPreset::Relaxed, "damn", ModerationAction::Read},
      {ModerationPreset::Relaxed, "shit", ModerationAction::Beep},
      {ModerationPreset::Family, "damn", ModerationAction::Skip},
      {ModerationPreset::Custom, "damn", ModerationAction::OmitWord},
      {ModerationPreset::Custom, "cunt", ModerationAction::Read},
      {ModerationPreset::Custom, "faggot", ModerationAction::Skip},   // hate: always skip
      {ModerationPreset::Relaxed, "faggot", ModerationAction::Skip},
  };
  for (const auto& c : cases) {
    auto config = config_for({Lang::En}, c.preset);
    config.on_mild = ModerationAction::OmitWord;
    config.on_strong = ModerationAction::Read;
    const Moderator m(config, Lang::En);
    FoldedText f;
    const ScanSummary s = m.scan(c.text, f);
    EXPECT_EQ(s.action, static_cast<std::uint8_t>(c.want)) << c.text;
  }
}

TEST(ModerationScanTest, SummaryAndStrikes) {
  const Moderator m(config_for({Lang::Es, Lang::En}), Lang::Es);
  FoldedText f;
  const ScanSummary strong = m.scan("eres una cunt", f);
  EXPECT_EQ(strong, (ScanSummary{1, 3, 2, false, true}));
  EXPECT_FALSE(m.scan("damn", f).strike);                        // mild profanity
  EXPECT_TRUE(m.scan("maricón", f).strike);                      // hate
  EXPECT_FALSE(m.scan("bujarrón", f).strike);                    // regional hate
  const ScanSummary none = m.scan("hola a todos", f);
  EXPECT_EQ(none, ScanSummary{});
  EXPECT_EQ(none.action, kNoValue);
}

TEST(ModerationScanTest, OverlappingHitsMergeIntoTheStrongerSpan) {
  ModerationConfig config = config_for({Lang::En});
  config.custom_words = {{"bad word", Severity::Mild}, {"word salad", Severity::Strong}};
  const Moderator m(config, Lang::En);
  const auto spans = spans_of(m, "a bad word salad here");
  ASSERT_EQ(spans.size(), 1U);
  EXPECT_EQ(spans[0].first, "bad word salad");
  EXPECT_EQ(spans[0].second, ModerationAction::Skip);
}

TEST(ModerationScanTest, GermanCompoundsAndPlaceNames) {
  const Moderator m(config_for({Lang::De}), Lang::De);
  EXPECT_TRUE(hit(m, "scheißegal"));    // embedded in a compound
  EXPECT_TRUE(hit(m, "Arschgesicht"));
  EXPECT_FALSE(hit(m, "Arschhausen"));  // link + place ending: only valid endings count
  EXPECT_TRUE(hit(m, "arsche"));
}

TEST(ModerationBuildTest, LanguageSelection) {
  // Default es without langs: es and en lists plus global hate entries of the other languages.
  const Moderator es(ModerationConfig{}, Lang::Es);
  EXPECT_TRUE(hit(es, "gilipollas"));
  EXPECT_TRUE(hit(es, "fuck"));
  EXPECT_TRUE(hit(es, "schwuchtel"));   // German, hate, global
  EXPECT_FALSE(hit(es, "kampflesbe"));  // German hate, not global
  EXPECT_FALSE(hit(es, "arschloch"));
  // Duplicates dropped; the default language does not matter for the selection.
  const Moderator de(config_for({Lang::De, Lang::De, Lang::En}), Lang::Es);
  EXPECT_TRUE(hit(de, "arschloch"));
  EXPECT_FALSE(hit(de, "gilipollas"));
}

TEST(ModerationBuildTest, CommonWordsOfOtherLanguagesAndShortWords) {
  // French "con" is a common Spanish word: dropped when es is selected too.
  EXPECT_TRUE(hit(Moderator(config_for({Lang::Fr}), Lang::Fr), "con"));
  EXPECT_FALSE(hit(Moderator(config_for({Lang::Fr, Lang::Es}), Lang::Fr), "con"));
  // Portuguese "cu" has two letters: kept only when pt is the default language.
  EXPECT_TRUE(hit(Moderator(config_for({Lang::Pt, Lang::Fr}), Lang::Pt), "cu"));
  EXPECT_FALSE(hit(Moderator(config_for({Lang::Pt, Lang::Fr}), Lang::Fr), "cu"));
}

TEST(ModerationBuildTest, CustomWords) {
  ModerationConfig config = config_for({Lang::En});
  config.custom_words = {{"   ", Severity::Strong}, {"  gato ", Severity::Mild}, {"f*ck", Severity::Mild},
                         {"tonto", Severity::Mild}, {"tonto", Severity::Strong}, {"pez", Severity::Mild},
                         {"word", Severity::Medium}};
  config.strike_mute_ms = 99'999'999;
  const Moderator m(config, Lang::Es);
  EXPECT_EQ(m.config().custom_words.size(), 6U);  // the blank word is removed
  EXPECT_EQ(m.config().strike_mute_ms, 3'600'000);
  EXPECT_TRUE(hit(m, "GATOS"));
  EXPECT_TRUE(hit(m, "fuck"));
  FoldedText f;
  EXPECT_EQ(m.scan("tonto", f).severity, static_cast<std::uint8_t>(Severity::Strong));  // higher severity wins
  EXPECT_TRUE(hit(m, "pez"));
  EXPECT_FALSE(hit(m, "peces"));  // three letters: whole word only
  for (const std::string_view variant : {"w*rd", "w*d", "wo*d", "words", "w**d"}) EXPECT_TRUE(hit(m, variant)) << variant;
  EXPECT_FALSE(hit(m, "*ord"));
}

TEST(ModerationBuildTest, AllowedWordsAndDisabled) {
  ModerationConfig config = config_for({Lang::Es, Lang::En});
  config.allow_words = {"cocky", "nigga", "bujarrón", "mierda"};
  const Moderator m(config, Lang::Es);
  EXPECT_FALSE(hit(m, "cocky"));
  EXPECT_TRUE(hit(m, "nigga"));      // hate words cannot be allowed ...
  EXPECT_FALSE(hit(m, "bujarrón"));  // ... unless regional
  EXPECT_FALSE(hit(m, "mierda"));
  config.enabled = false;
  const Moderator off(config, Lang::Es);
  EXPECT_FALSE(off.active());
  EXPECT_FALSE(hit(off, "fuck"));
}

TEST(WildcardMatchTest, Costs) {
  struct Case {
    std::string_view masked, word;
    bool matched;
    std::size_t cost;
  };
  const Case cases[] = {
      {"f***", "fuck", true, 0}, {"f**", "fuck", true, 1},  {"f*k", "fuck", true, 1}, {"f**k", "fuck", true, 0},
      {"f*", "fuck", false, 0},  {"f***k", "fuck", true, 1}, {"g***", "fuck", false, 0}, {"fu*", "fu", false, 0},
      {"ni*o", "niño", true, 0},
  };
  for (const auto& c : cases) {
    const auto r = wildcard_match(c.masked, c.word);
    EXPECT_EQ(r.matched, c.matched) << c.masked << " " << c.word;
    if (c.matched) {
      EXPECT_EQ(r.cost, c.cost) << c.masked << " " << c.word;
    }
  }
}

TEST(RewriteSpansTest, Actions) {
  const std::string text = "oh damn it";
  std::string out;
  const ModerationSpan beep{3, 7, 0, 0, 1, 0};
  rewrite_spans(text, std::span(&beep, 1), out);
  EXPECT_EQ(out, "oh  \uE001  it");
  const ModerationSpan omit{3, 7, 0, 0, 2, 0};
  rewrite_spans(text, std::span(&omit, 1), out);
  EXPECT_EQ(out, "oh   it");
  const ModerationSpan read{3, 7, 0, 0, 0, 0};
  rewrite_spans(text, std::span(&read, 1), out);
  EXPECT_EQ(out, text);
}

TEST(RewriteSpansTest, ScanThenRewrite) {
  const Moderator m(config_for({Lang::En}), Lang::En);
  FoldedText f;
  const std::string text = "well d4mn that was sh1tty";
  const ScanSummary s = m.scan(text, f);
  EXPECT_EQ(s.action, static_cast<std::uint8_t>(ModerationAction::Beep));
  std::string out;
  rewrite_spans(text, f.spans, out);
  EXPECT_EQ(out, "well  \uE001  that was  \uE001 ");
}

}  // namespace
}  // namespace moderation_test
}  // namespace qv::voice_chat
