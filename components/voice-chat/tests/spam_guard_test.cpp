// qv/voice_chat/spam_guard_test.cpp - the spam rules, their order and their clamps.
#include "qv/voice_chat/spam_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace spam_guard_test {
namespace {

// Starts from the default settings with the other rules switched off, then lets the caller turn on
// the one under test, so a verdict can be traced to a single rule. Zero means off for the flood,
// copypasta, mention and script limits. The length limit is not touched and keeps its default, so
// test texts must stay short unless they are about length.
SpamConfig only(auto&& change) {
  SpamConfig c;
  c.flood_max = 0;
  c.copypasta_users = 0;
  c.repeat = false;
  c.max_mentions = 0;
  c.foreign_script_pct = 0;
  c.promo = false;
  c.caps_to_lower = false;
  change(c);
  return c;
}

// The flag in clean tells whether the text counts as shouting; the caps row below expects
// clean(true), everything else that passes expects this value.
const SpamVerdict kClean = SpamVerdict::clean(false);

TEST(SpamGuardTest, Clamps) {
  SpamConfig c;
  c.flood_max = 99;
  c.flood_window_ms = -5;
  c.flood_mute_ms = 9'000'000;
  c.copypasta_window_ms = 700'000;
  c.copypasta_distance = 40;
  c.caps_pct = 300;
  c.repeat_distinct_pct = 101;
  c.repeat_word_distinct_pct = 1000;
  c.max_raw_chars = 10;
  c.foreign_script_pct = 200;
  // The constructor does the clamping, so config() already shows the values in effect and check
  // works with numbers in range.
  const SpamGuard g(c);
  EXPECT_EQ(g.config().flood_max, 15U);
  EXPECT_EQ(g.config().flood_window_ms, 0);
  EXPECT_EQ(g.config().flood_mute_ms, 600000);
  EXPECT_EQ(g.config().copypasta_window_ms, 600000);
  EXPECT_EQ(g.config().copypasta_distance, 16U);
  EXPECT_EQ(g.config().caps_pct, 100U);
  EXPECT_EQ(g.config().repeat_distinct_pct, 100U);
  EXPECT_EQ(g.config().repeat_word_distinct_pct, 100U);
  EXPECT_EQ(g.config().max_raw_chars, 50U);
  EXPECT_EQ(g.config().foreign_script_pct, 100U);
  // Zero does not switch the length rule off, as it does for the flood limit; it is raised to 50
  // like any other small value.
  c.max_raw_chars = 0;
  EXPECT_EQ(SpamGuard(c).config().max_raw_chars, 50U);
  c.max_raw_chars = 5000;
  EXPECT_EQ(SpamGuard(c).config().max_raw_chars, 2000U);
}

TEST(SpamGuardTest, FloodThenMuted) {
  SpamGuard g(only([](SpamConfig& c) {
    // Three messages within ten seconds are allowed; the fourth fires.
    c.flood_max = 3;
    c.flood_window_ms = 10000;
    c.flood_mute_ms = 60000;
  }));
  EXPECT_EQ(g.check(1, "uno", 1000), kClean);
  EXPECT_EQ(g.check(1, "dos", 2000), kClean);
  EXPECT_EQ(g.check(1, "tres", 3000), kClean);
  // The message that goes over the limit is reported as Flood and starts the mute, which runs for
  // 60000 ms from 4000, up to 64000.
  EXPECT_EQ(g.check(1, "cuatro", 4000), SpamVerdict::fired(SpamRule::Flood));
  // Counting is done per user, so another user writing at the same moment is not affected.
  EXPECT_EQ(g.check(2, "otro usuario", 4000), kClean);
  // The ten-second window is long over by now, so it is the mute that answers, and with its own
  // rule.
  EXPECT_EQ(g.check(1, "cinco", 30000), SpamVerdict::fired(SpamRule::Muted));
  EXPECT_EQ(g.check(1, "seis", 64001), kClean);
  // A window without a limit does nothing: flood_max is still 0 here, and ten messages in 10 ms
  // pass.
  SpamGuard off(only([](SpamConfig& c) { c.flood_window_ms = 10000; }));
  for (std::uint64_t t = 0; t < 10; ++t) EXPECT_EQ(off.check(1, "x", t), kClean);
}

TEST(SpamGuardTest, StrikeMuteHoldsEvenWhenTheGuardIsOff) {
  SpamGuard g(only([](SpamConfig& c) { c.enabled = false; }));
  // Sets the end of the mute at 1000 + 5000 = 6000. The next call would end at 1100 and must not
  // replace it.
  g.mute(7, 1000, 5000);
  g.mute(7, 1000, 100);  // an earlier deadline does not shorten the mute
  // A duration of zero mutes nobody; user 8 is free at 1001.
  g.mute(8, 1000, 0);
  // The end is exclusive: still muted at 5999, free at exactly 6000.
  EXPECT_EQ(g.check(7, "hola", 5999), SpamVerdict::fired(SpamRule::Muted));
  EXPECT_EQ(g.check(7, "hola", 6000), kClean);
  EXPECT_EQ(g.check(8, "hola", 1001), kClean);
}

TEST(SpamGuardTest, TextRules) {
  struct Case {
    std::string_view name;
    SpamConfig config;
    std::string text;
    SpamVerdict want;
  };
  // Many rows come in pairs around a limit. Length fires above its limit (51 with 50), mentions
  // already on reaching it (two with 2), and the @ in "mail@host" is not a mention. Repetition
  // compares distinct with total: 25 equal letters give 4 percent, below 5, and eight equal words
  // 12.5, below 13. Nineteen letters or seven words are too short to be judged, even at 100
  // percent. A phone number may be grouped by spaces, but nine single digits are not one.
  const Case cases[] = {
      {"long", only([](SpamConfig& c) { c.max_raw_chars = 50; }), std::string(51, 'a') , SpamVerdict::fired(SpamRule::Long)},
      {"long ok", only([](SpamConfig& c) { c.max_raw_chars = 50; }), std::string(50, 'a'), kClean},
      {"mention ok", only([](SpamConfig& c) { c.max_mentions = 2; }), "hola @ana", kClean},
      {"mentions", only([](SpamConfig& c) { c.max_mentions = 2; }), "@ana @luis", SpamVerdict::fired(SpamRule::Mentions)},
      {"mail", only([](SpamConfig& c) { c.max_mentions = 1; }), "mail@host", kClean},
      {"script", only([](SpamConfig& c) { c.foreign_script_pct = 30; }), "привет мир", SpamVerdict::fired(SpamRule::Script)},
      {"accents", only([](SpamConfig& c) { c.foreign_script_pct = 30; }), "canción", kClean},
      {"three", only([](SpamConfig& c) { c.foreign_script_pct = 30; }), "дом", kClean},
      {"repeat chars", only([](SpamConfig& c) { c.repeat = true; c.repeat_distinct_pct = 5; c.repeat_word_distinct_pct = 0; }),
       std::string(25, 'a'), SpamVerdict::fired(SpamRule::Repeat)},
      {"nineteen", only([](SpamConfig& c) { c.repeat = true; c.repeat_distinct_pct = 100; c.repeat_word_distinct_pct = 0; }),
       std::string(19, 'a'), kClean},
      {"eight words", only([](SpamConfig& c) { c.repeat = true; c.repeat_distinct_pct = 0; c.repeat_word_distinct_pct = 13; }),
       "hey hey hey hey hey hey hey hey", SpamVerdict::fired(SpamRule::Repeat)},
      {"seven words", only([](SpamConfig& c) { c.repeat = true; c.repeat_distinct_pct = 0; c.repeat_word_distinct_pct = 100; }),
       "hey hey hey hey hey hey hey", kClean},
      {"promo", only([](SpamConfig& c) { c.promo = true; }), "SIGUEME Y TE SIGO", SpamVerdict::fired(SpamRule::Promo)},
      {"promo folded", only([](SpamConfig& c) { c.promo = true; }), "síguemeee y te sigo", SpamVerdict::fired(SpamRule::Promo)},
      {"promo word", only([](SpamConfig& c) { c.promo = true; }), "f4fan club", kClean},
      {"phone", only([](SpamConfig& c) { c.promo = true; }), "llama 612 345 678", SpamVerdict::fired(SpamRule::Promo)},
      {"phone plus", only([](SpamConfig& c) { c.promo = true; }), "+34 612 34 56 78", SpamVerdict::fired(SpamRule::Promo)},
      {"phone plain", only([](SpamConfig& c) { c.promo = true; }), "123456789", SpamVerdict::fired(SpamRule::Promo)},
      {"digits apart", only([](SpamConfig& c) { c.promo = true; }), "1 2 3 4 5 6 7 8 9", kClean},
      {"phone off", only([](SpamConfig&) {}), "612 345 678", kClean},
      {"caps", only([](SpamConfig& c) { c.caps_to_lower = true; c.caps_min_letters = 5; c.caps_pct = 70; }),
       "QUE PASA AMIGOS", SpamVerdict::clean(true)},
      {"caps short", only([](SpamConfig& c) { c.caps_to_lower = true; c.caps_min_letters = 5; c.caps_pct = 70; }), "OK",
       kClean},
  };
  for (const auto& c : cases) {
    // The guard remembers users and texts between calls, so each row gets a new one and earlier
    // rows cannot add to its counts.
    SpamGuard g(c.config);
    EXPECT_EQ(g.check(1, c.text, 1000), c.want) << c.name;
  }
}

TEST(SpamGuardTest, Copypasta) {
  SpamGuard g(only([](SpamConfig& c) {
    c.copypasta_users = 3;
    c.copypasta_window_ms = 30000;
    c.copypasta_distance = 8;
  }));
  const std::string text = "compren mi curso ahora mismo";
  EXPECT_EQ(g.check(1, text, 1000), kClean);
  EXPECT_EQ(g.check(1, text, 1100), kClean);  // the same user repeating it never counts
  // A near copy counts as the same text, so this is the second user and the next one reaches the
  // limit of three.
  EXPECT_EQ(g.check(2, "compren mi cursooo ahora mismo", 1200), kClean);
  EXPECT_EQ(g.check(3, text, 1300), SpamVerdict::fired(SpamRule::Copypasta));
  // The last copy was sent at 1300, which is 38700 ms ago and beyond the window of 30000, so the
  // count starts again.
  EXPECT_EQ(g.check(4, text, 40000), kClean);  // the window passed
  // Three words are too few for this rule: three users send the same text within 2 ms, and all of
  // them pass.
  EXPECT_EQ(g.check(5, "tres palabras solo", 40001), kClean);
  EXPECT_EQ(g.check(6, "tres palabras solo", 40002), kClean);
  EXPECT_EQ(g.check(7, "tres palabras solo", 40003), kClean);

  SpamGuard never(only([](SpamConfig& c) { c.copypasta_users = 10; }));
  // With the limit at ten, even twenty users sending one text within 20 ms are expected to pass.
  for (std::uint64_t u = 0; u < 20; ++u) EXPECT_EQ(never.check(u, text, 1000 + u), kClean);
}

TEST(SpamGuardTest, PurgeKeepsMutedUsers) {
  // The longest window allowed keeps all records recent at time 2000, so the purge cannot get by
  // with dropping old ones.
  SpamGuard g(only([](SpamConfig& c) { c.flood_window_ms = 600000; }));
  g.mute(424242, 0, 3'600'000);
  // Together with the muted user this makes 20000 records, the size at which the next check has to
  // clear up.
  for (std::uint64_t u = 0; u < 19999; ++u) EXPECT_EQ(g.check(u, "hola", 1000), kClean);
  ASSERT_GE(g.user_count(), 20000U);
  EXPECT_EQ(g.check(999999, "hola", 2000), kClean);  // every record is recent: the unmuted ones go
  // Leaves room for the muted user and the one just checked, with one to spare.
  EXPECT_LE(g.user_count(), 3U);
  // Losing this record in the purge would end the mute early, so muted users have to be kept
  // whatever the size.
  EXPECT_EQ(g.check(424242, "hola", 3000), SpamVerdict::fired(SpamRule::Muted));
}

}  // namespace
}  // namespace spam_guard_test
}  // namespace qv::voice_chat
