// qv/voice_chat/reader_memory_test.cpp - the reader's working ranges, its language memory and the
// queue's expiry.
#include "qv/voice_chat/chat_filter.hpp"
#include "qv/voice_chat/reader_limits.hpp"
#include "qv/voice_chat/user_lang_memory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv::voice_chat {
namespace reader_memory_test {
namespace {

using voice_core::Lang;

TEST(NormalizeReaderSettingsTest, ClampsEveryRangeAndDropsBlankEntries) {
  // Each row changes a few fields of a default Wire through given, and holds then judges the
  // normalised copy.
  struct Case {
    std::string_view name;
    std::function<void(Wire&)> given;
    std::function<bool(const Wire&)> holds;
  };
  // Out-of-range numbers move to the nearest bound instead of going back to the default: max_chars
  // 3 becomes 20 and 9000 becomes 500, although the default is 120.
  const Case cases[] = {
      {"max_chars low", [](Wire& w) { w.max_chars = 3; }, [](const Wire& w) { return w.max_chars == 20; }},
      {"max_chars high", [](Wire& w) { w.max_chars = 9000; }, [](const Wire& w) { return w.max_chars == 500; }},
      {"max_pending 0", [](Wire& w) { w.max_pending = 0; }, [](const Wire& w) { return w.max_pending == 1; }},
      {"max_pending high", [](Wire& w) { w.max_pending = 5000; }, [](const Wire& w) { return w.max_pending == 1000; }},
      {"ttl low", [](Wire& w) { w.ttl_ms = 10; }, [](const Wire& w) { return w.ttl_ms == 2000; }},
      {"ttl high", [](Wire& w) { w.ttl_ms = 9'000'000; }, [](const Wire& w) { return w.ttl_ms == 600000; }},
      {"negative cooldown", [](Wire& w) { w.user_cooldown_ms = -5; }, [](const Wire& w) { return w.user_cooldown_ms == 0; }},
      {"long dedup", [](Wire& w) { w.dedup_window_ms = 700000; }, [](const Wire& w) { return w.dedup_window_ms == 600000; }},
      {"blank lists",
       [](Wire& w) {
         // Blank covers the empty string, spaces and a tab. The entries with text stay as they
         // were, so {"  ", "feo", ""} shrinks to {"feo"}.
         w.blocked_words = {"  ", "feo", ""};
         w.blocked_users = {"\t"};
         w.allowed_users = {"ana", " "};
         w.moderation.allow_words = {" ", "ok"};
       },
       [](const Wire& w) {
         return w.blocked_words == std::vector<std::string>{"feo"} && w.blocked_users.empty() &&
                w.allowed_users == std::vector<std::string>{"ana"} &&
                w.moderation.allow_words == std::vector<std::string>{"ok"};
       }},
      {"spam windows",
       [](Wire& w) {
         // A negative window ends at 0, and longer durations stop at 600000 ms, which is ten
         // minutes.
         w.spam.flood_window_ms = -1;
         w.spam.flood_mute_ms = 700000;
         w.spam.copypasta_window_ms = 700000;
       },
       [](const Wire& w) {
         return w.spam.flood_window_ms == 0 && w.spam.flood_mute_ms == 600000 && w.spam.copypasta_window_ms == 600000;
       }},
      {"spam sizes",
       [](Wire& w) {
         // max_raw_chars has a lower bound above zero, so 5 is raised to 50, while the other two
         // sizes are cut down to 15 and 16.
         w.spam.max_raw_chars = 5;
         w.spam.flood_max = 99;
         w.spam.copypasta_distance = 64;
       },
       [](const Wire& w) {
         return w.spam.max_raw_chars == 50 && w.spam.flood_max == 15 && w.spam.copypasta_distance == 16;
       }},
      {"spam percentages",
       [](Wire& w) {
         w.spam.caps_pct = 101;
         w.spam.repeat_distinct_pct = 150;
         w.spam.repeat_word_distinct_pct = 200;
         w.spam.foreign_script_pct = 300;
       },
       [](const Wire& w) {
         return w.spam.caps_pct == 100 && w.spam.repeat_distinct_pct == 100 && w.spam.repeat_word_distinct_pct == 100 &&
                w.spam.foreign_script_pct == 100;
       }},
      {"in range untouched", [](Wire& w) { w.min_gift_value = 123456; },
       [](const Wire& w) { return w.min_gift_value == 123456 && w.max_chars == 120 && w.ttl_ms == 30000; }},
  };
  for (const auto& c : cases) {
    // A new Wire for each row keeps the changes of one row out of the next.
    Wire w;
    c.given(w);
    EXPECT_TRUE(c.holds(normalize_reader_settings(w))) << c.name;
  }
}

TEST(UserLangMemoryTest, RecallsRefreshesAndForgetsTheOlderHalfWhenFull) {
  UserLangMemory memory;
  // For an unknown user, recall hands back the fallback language of the caller and leaves
  // remembered false, so callers can tell a guess from a memory.
  EXPECT_FALSE(memory.recall(1, Lang::Es).remembered);
  EXPECT_EQ(memory.recall(1, Lang::Fr).lang, Lang::Fr);
  // Using the user number as the time makes age order equal to number order, which is what lets
  // the checks below name the exact users that go. The loop stops exactly at the limit, so nothing
  // is forgotten yet.
  for (std::uint64_t user = 1; user <= kMaxRememberedUsers; ++user) {
    memory.remember(user, Lang::En, user);
  }
  // Updating a known user adds no entry, so a full memory does not purge here.
  memory.remember(1, Lang::De, 10'000);  // refreshed: now the newest
  EXPECT_EQ(memory.size(), kMaxRememberedUsers);
  // This is the first entry over the limit and it sets off the purge. Entries as old as the median
  // go too: 2501 of the 5001 leave and 2500 stay.
  memory.remember(90'001, Lang::It, 10'001);
  // 5001 times: 2..5000, 10000, 10001; the median is 2502, so users 2..2502 go.
  EXPECT_EQ(memory.size(), 2500U);
  // User 1 was stored first but survives, since age counts from the latest remember and not from
  // the first one.
  EXPECT_EQ(memory.recall(1, Lang::Es).lang, Lang::De);
  // Users 2502 and 2503 sit on either side of the cut, so a change from "up to the median" to
  // "below the median" would fail here.
  EXPECT_FALSE(memory.recall(2502, Lang::Es).remembered);
  EXPECT_TRUE(memory.recall(2503, Lang::Es).remembered);
  EXPECT_EQ(memory.recall(90'001, Lang::Es).lang, Lang::It);
}

TEST(ChatFilterExpiryTest, OnlyCommentsFollowsAndSharesExpireAndTheViewKeepsSpeakingOrder) {
  Wire w;
  // The spam guard, the cooldown and the duplicate window are switched off so that all four items
  // reach the queue; shares are off by default and are turned on.
  w.enabled = true;
  w.read.shares = true;
  w.spam.enabled = false;
  w.user_cooldown_ms = 0;
  w.dedup_window_ms = 0;
  w.ttl_ms = 30000;
  ChatFilter filter(w);
  // Age counts from the time passed to process, here 1000, as the limit at 31000 below shows.
  ASSERT_EQ(filter.process(ChatItem::build("c", "ana", "hola hola", 0), 1000).kind, FilterOutcome::Kind::Queued);
  ASSERT_EQ(filter.process(ChatItem::make("g", "bea", ChatGift{"Rosa", 1, 1}, 0), 1000).kind,
            FilterOutcome::Kind::Queued);
  ASSERT_EQ(filter.process(ChatItem::make("f", "eva", ChatFollow{}, 0), 1000).kind, FilterOutcome::Kind::Queued);
  ASSERT_EQ(filter.process(ChatItem::build("c2", "ines", "buenas tardes", 0), 20000).kind, FilterOutcome::Kind::Queued);

  // Speaking order follows kind before arrival: the gift and the follow overtake the comment that
  // came first. Asking for three leaves out "c2", and looking does not take anything from the
  // queue, since four items are still there for the expiry checks.
  const auto order = filter.speaking_order(3);
  ASSERT_EQ(order.size(), 3U);
  EXPECT_EQ(order[0]->item.id, "g");
  EXPECT_EQ(order[1]->item.id, "f");
  EXPECT_EQ(order[2]->item.id, "c");

  EXPECT_EQ(filter.expire(31000), 0U);  // exactly 30 s old: kept
  // At 31001 the comment "c" and the follow "f" are 30001 ms old and go. The gift has the same age
  // but does not expire, and "c2" is only 11001 ms old.
  EXPECT_EQ(filter.expire(31001), 2U);
  EXPECT_EQ(filter.pending(), 2U);
  EXPECT_EQ(filter.stats().expired, 2U);
  // The gift is still spoken before the comment that remains, so expiry has not disturbed the
  // order.
  EXPECT_EQ(filter.pop_next()->item.id, "g");
  EXPECT_EQ(filter.pop_next()->item.id, "c2");
}

}  // namespace
}  // namespace reader_memory_test
}  // namespace qv::voice_chat
