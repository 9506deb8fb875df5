// qv/voice_chat/chat_filter_test.cpp - the reader's rules, in order, and its queue.
#include "qv/voice_chat/chat_filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::voice_chat {
namespace chat_filter_test {
namespace {

using Kind = FilterOutcome::Kind;

// Drives ChatFilter through process with hand-made items and explicit times, then checks the
// outcome, the counters and what pop_next returns. reader() gives the base settings: spam check,
// cooldown and duplicate window are off, so a test switches on just the rules it is about and
// repeated comments do not disturb one another. Settings must be changed before the filter is
// built from them, or handed over later through update_settings.
Wire reader() {
  Wire w;
  w.enabled = true;
  // The share in the table below must get past the kind check to be refused for its priority.
  w.read.shares = true;
  w.spam.enabled = false;
  w.user_cooldown_ms = 0;
  w.dedup_window_ms = 0;
  w.moderation.langs = {voice_core::Lang::Es, voice_core::Lang::En};
  return w;
}

ChatItem comment(std::string user, std::string text) { return ChatItem::build("id", std::move(user), std::move(text), 0); }
ChatItem gift(std::string user, std::string name, std::uint32_t count, std::uint32_t diamonds) {
  return ChatItem::make("id", std::move(user), ChatGift{std::move(name), count, diamonds}, 0);
}
ChatItem follow(std::string user) { return ChatItem::make("id", std::move(user), ChatFollow{}, 0); }
ChatItem share(std::string user) { return ChatItem::make("id", std::move(user), ChatShare{}, 0); }
// ChatManual carries no text, so it is set on the finished item.
ChatItem manual(std::string text) {
  ChatItem item = ChatItem::make("id", "streamer", ChatManual{}, 0);
  item.text = std::move(text);
  return item;
}

FilterOutcome rejected(RejectReason r) { return FilterOutcome::rejected(r); }

TEST(ChatFilterTest, StepOrderAsATableOfOutcomes) {
  // configure is a plain function pointer, so the lambdas in the table cannot capture. reason is
  // compared only for rejected cases and may be left out for the others.
  struct Case {
    std::string_view name;
    void (*configure)(Wire&);
    ChatItem item;
    Kind kind;
    RejectReason reason = RejectReason::Disabled;
  };
  ChatItem moderator_only = comment("ana", "hola a todos");
  ChatItem with_badge = comment("ana", "hola a todos");
  with_badge.badges.fan_club_level = 2;
  // Several rows work in pairs around one rule. With min_gift_value 5, three one-diamond roses are
  // refused and five pass, so the limit is inclusive. A manual item is read while the reader is
  // off and keeps its place when its link is dropped, but even it is refused by a queue of size 0.
  const Case cases[] = {
      {"reader off", [](Wire& w) { w.enabled = false; }, comment("ana", "hola"), Kind::Rejected, RejectReason::Disabled},
      {"manual while off", [](Wire& w) { w.enabled = false; }, manual("hola gente"), Kind::Queued},
      {"kind off", [](Wire& w) { w.read.follows = false; }, follow("ana"), Kind::Rejected, RejectReason::KindOff},
      {"below min prio", [](Wire& w) { w.min_prio = ReadPrio::Gift; }, share("ana"), Kind::Rejected, RejectReason::BelowMinPrio},
      {"gift passes min prio", [](Wire& w) { w.min_prio = ReadPrio::Gift; }, gift("ana", "Rose", 1, 1), Kind::Queued},
      {"manual passes manual prio", [](Wire& w) { w.min_prio = ReadPrio::Manual; }, manual("hola gente"), Kind::Queued},
      {"small gift", [](Wire& w) { w.min_gift_value = 5; }, gift("ana", "Rose", 3, 1), Kind::Rejected, RejectReason::GiftTooSmall},
      {"gift of five", [](Wire& w) { w.min_gift_value = 5; }, gift("ana", "Rose", 5, 1), Kind::Queued},
      {"blocked before all else", [](Wire& w) { w.blocked_users = {"@ANA"}; w.min_gift_value = 0; }, comment("ana", "hola amigos"),
       Kind::Rejected, RejectReason::BlockedUser},
      {"audience", [](Wire& w) { w.audience = {AudienceRole::Moderator}; }, moderator_only, Kind::Rejected, RejectReason::RoleFilter},
      {"fan club", [](Wire& w) { w.audience = {AudienceRole::FanClub}; }, with_badge, Kind::Queued},
      {"audience ignores follows", [](Wire& w) { w.audience = {AudienceRole::Moderator}; }, follow("ana"), Kind::Queued},
      {"spam", [](Wire& w) { w.spam.enabled = true; }, comment("ana", "follow4follow amigos"), Kind::Rejected, RejectReason::Spam},
      {"profanity", [](Wire&) {}, comment("ana", "eres un hijo de puta"), Kind::Rejected, RejectReason::Profanity},
      {"beeped text is read", [](Wire&) {}, comment("ana", "que mierda de juego"), Kind::Queued},
      {"nick skip", [](Wire& w) { w.moderation.nick_policy = NickPolicy::Skip; }, follow("gilipollas99"), Kind::Rejected,
       RejectReason::Profanity},
      {"link dropped", [](Wire& w) { w.links = LinkPolicy::Drop; }, comment("ana", "mira www.spam.com"), Kind::Rejected,
       RejectReason::Link},
      {"manual links removed", [](Wire& w) { w.links = LinkPolicy::Drop; }, manual("mira www.spam.com gente"), Kind::Queued},
      {"empty", [](Wire&) {}, comment("ana", "!!! ???"), Kind::Rejected, RejectReason::Empty},
      {"two letters", [](Wire&) {}, comment("ana", "ok"), Kind::Queued},
      {"blocked word", [](Wire& w) { w.blocked_words = {"gato"}; }, comment("ana", "el gato"), Kind::Rejected,
       RejectReason::BlockedWord},
      {"blocked word in nickname", [](Wire& w) { w.blocked_words = {"gato"}; }, follow("Gato_Loco"), Kind::Rejected,
       RejectReason::BlockedWord},
      {"queue of none", [](Wire& w) { w.max_pending = 0; }, manual("hola gente"), Kind::Rejected, RejectReason::QueueFull},
  };
  for (const auto& c : cases) {
    Wire w = reader();
    c.configure(w);
    // A new filter for each row keeps the counters at exactly one and stops earlier rows from
    // affecting later ones.
    ChatFilter filter(w);
    const FilterOutcome out = filter.process(c.item, 1000);
    EXPECT_EQ(out.kind, c.kind) << c.name;
    if (c.kind == Kind::Rejected) {
      EXPECT_EQ(out.reason, c.reason) << c.name;
      // A rejection is counted under its own reason.
      EXPECT_EQ(filter.stats().rejected[static_cast<std::size_t>(c.reason)], 1U) << c.name;
    }
    // Received counts every item, also those refused because the reader is off.
    EXPECT_EQ(filter.stats().received, 1U) << c.name;
  }
}

TEST(ChatFilterTest, BlockedWordsMatchWordStarts) {
  Wire w = reader();
  // The blank entry and "!" have no letters to match. If they acted as empty prefixes, "agato"
  // below would be refused.
  w.blocked_words = {"gato", "  ", "!"};
  ChatFilter filter(w);
  // Matching ignores case and endings, reads 4 as a and folds repeated letters.
  for (const char* text : {"GATOS", "el gato", "g4to", "gaaato"}) {
    EXPECT_EQ(filter.process(comment("u", text), 1000), rejected(RejectReason::BlockedWord)) << text;
  }
  // "agato" holds the word but does not start with it, and "gatito" shares only "gat".
  for (const char* text : {"agato", "gatito"}) EXPECT_EQ(filter.process(comment("u", text), 1000).kind, Kind::Queued) << text;
}

TEST(ChatFilterTest, TrustComesFromTheUserIdOnly) {
  Wire w = reader();
  w.allowed_users = {"@Luna"};
  // Luna has no moderator badge, so without trust the audience rule would refuse these comments.
  w.audience = {AudienceRole::Moderator};
  w.user_cooldown_ms = 60000;
  w.dedup_window_ms = 60000;
  w.spam.enabled = true;
  ChatFilter filter(w);
  EXPECT_EQ(filter.process(comment("lúna", "hola a todos"), 1000).kind, Kind::Queued);        // accents, case and '@'
  EXPECT_EQ(filter.process(comment("luna", "otra cosa distinta"), 1001).kind, Kind::Queued);  // no cooldown for trusted
  EXPECT_EQ(filter.process(comment("luna", "follow4follow ya"), 1002).kind, Kind::Queued);    // no spam check
  // Trust does not lift the duplicate check: the same text was queued 3 ms earlier, well within
  // 60000.
  EXPECT_EQ(filter.process(comment("luna", "hola a todos"), 1003), rejected(RejectReason::Duplicate));
  EXPECT_EQ(filter.process(comment("luna", "hijo de puta"), 1004), rejected(RejectReason::Profanity));
  // Somebody else calling themselves Luna is not trusted.
  ChatItem impostor = comment("troll123", "hola soy yo");
  // Only the nickname matches the allowed user; the id is still "troll123", so the audience rule
  // applies.
  impostor.nickname = "Luna";
  EXPECT_EQ(filter.process(impostor, 1005), rejected(RejectReason::RoleFilter));
}

TEST(ChatFilterTest, CooldownDedupAndStrikes) {
  Wire w = reader();
  w.user_cooldown_ms = 5000;
  w.dedup_window_ms = 20000;
  w.spam.enabled = true;
  w.spam.flood_max = 0;
  w.spam.copypasta_users = 0;
  ChatFilter filter(w);
  EXPECT_EQ(filter.process(comment("ana", "Hola!!"), 1000).kind, Kind::Queued);
  // Duplicates are found across users, and case and punctuation do not count: "hola" equals
  // "Hola!!".
  EXPECT_EQ(filter.process(comment("luis", "hola"), 1001), rejected(RejectReason::Duplicate));
  // Only 1000 ms have passed since the comment at 1000, and the cooldown is 5000.
  EXPECT_EQ(filter.process(comment("ana", "otra cosa"), 2000), rejected(RejectReason::Cooldown));
  // The cooldown holds back comments, not follows.
  EXPECT_EQ(filter.process(follow("ana"), 2001).kind, Kind::Queued);
  // 5001 ms after the queued comment. The refusal at 2000 neither restarted the cooldown nor
  // stored its text as a duplicate, or this would fail at a distance of 4001 ms.
  EXPECT_EQ(filter.process(comment("ana", "otra cosa"), 6001).kind, Kind::Queued);
  // A strong insult earns a strike: the sender is muted for strike_mute_ms.
  EXPECT_EQ(filter.process(comment("pepe", "puta"), 7000), rejected(RejectReason::Profanity));
  EXPECT_EQ(filter.stats().moderation[8], 1U);  // strikes
  // 13000 ms after the insult the 5000 ms cooldown would be over, so this refusal comes from the
  // mute.
  EXPECT_EQ(filter.process(comment("pepe", "perdón a todos"), 20000), rejected(RejectReason::Spam));
  EXPECT_EQ(filter.stats().spam[1], 1U);  // muted
}

TEST(ChatFilterTest, ModerationRewritesAndHidesNames) {
  Wire w = reader();
  ChatFilter filter(w);
  ChatItem item = comment("ana", "que mierda de juego");
  item.nickname = "PENDEJO69";
  // ASSERT rather than EXPECT, because the lines below need a queued item.
  ASSERT_EQ(filter.process(item, 1000).kind, Kind::Queued);
  const auto queued = filter.pop_next();
  ASSERT_TRUE(queued);
  // The whole insult is replaced by one private-use character, and the rest of the text stays.
  EXPECT_EQ(queued->text, "que \uE001 de juego");
  // An offensive nickname does not block the comment; the item is only flagged so that the name
  // can be left out.
  EXPECT_TRUE(queued->anonymize);
  EXPECT_EQ(filter.stats().moderation[5], 1U);  // beeped
  EXPECT_EQ(filter.stats().moderation[7], 1U);  // nick_hidden
}

TEST(ChatFilterTest, PrioritiesAndEviction) {
  Wire w = reader();
  ChatFilter prio(w);
  ChatItem mod = comment("m", "hola mod");
  mod.badges.moderator = true;
  ChatItem sub = comment("s", "hola sub");
  sub.badges.subscriber = true;
  // Badges move a comment within its own band, 10 to 12, so even a moderator's comment stays below
  // a follow at 20.
  EXPECT_EQ(chat_priority(mod), 12);
  EXPECT_EQ(chat_priority(sub), 11);
  EXPECT_EQ(chat_priority(comment("x", "y")), 10);
  EXPECT_EQ(chat_priority(follow("x")), 20);
  EXPECT_EQ(chat_priority(share("x")), 30);
  // Gift steps follow the total value: 9 gives 40, 10 gives 41, 100 * 10 = 1000 gives 43 and 10000
  // gives 44.
  EXPECT_EQ(chat_priority(gift("x", "g", 9, 1)), 40);
  EXPECT_EQ(chat_priority(gift("x", "g", 10, 1)), 41);
  EXPECT_EQ(chat_priority(gift("x", "g", 100, 10)), 43);
  EXPECT_EQ(chat_priority(gift("x", "g", 10000, 1)), 44);
  EXPECT_EQ(chat_priority(manual("x")), 60);

  w.max_pending = 2;
  ChatFilter filter(w);
  EXPECT_EQ(filter.process(comment("a", "uno uno"), 1), FilterOutcome::queued(1));
  EXPECT_EQ(filter.process(comment("b", "dos dos"), 2), FilterOutcome::queued(2));
  // All three comments have priority 10, so the oldest one makes room.
  EXPECT_EQ(filter.process(comment("c", "tres tres"), 3), FilterOutcome::queued(3));  // evicts seq 1
  EXPECT_EQ(filter.process(follow("d"), 4), FilterOutcome::queued(4));                 // evicts seq 2
  EXPECT_EQ(filter.stats().evicted, 2U);
  // The follow leaves first although it came last, because priority goes before age.
  EXPECT_EQ(filter.pop_next()->seq, 4U);
  EXPECT_EQ(filter.pop_next()->seq, 3U);
  EXPECT_FALSE(filter.pop_next());

  ChatFilter gifts(w);
  gifts.process(gift("a", "Rose", 1, 1), 1);
  gifts.process(gift("b", "Lion", 1, 1), 2);
  // Both waiting gifts rank above a comment, so the newcomer is refused and nothing is evicted.
  EXPECT_EQ(gifts.process(comment("c", "hola hola"), 3), rejected(RejectReason::QueueFull));
  EXPECT_EQ(gifts.stats().max_pending_seen, 2U);
}

TEST(ChatFilterTest, GiftMerging) {
  Wire w = reader();
  ChatFilter filter(w);
  EXPECT_EQ(filter.process(gift("luna", "Rose", 5, 1), 1), FilterOutcome::queued(1));
  // An unrelated item between the two gifts shows that merging is not limited to the latest entry.
  EXPECT_EQ(filter.process(follow("x"), 2), FilterOutcome::queued(2));
  // "@Luna" and "luna" are the same user. The merge reports the number of the waiting gift and
  // uses up none, so the next item gets 3.
  EXPECT_EQ(filter.process(gift("@Luna", "Rose", 7, 1), 3), FilterOutcome::merged(1));
  // Another gift name, and on the next line another sender, each stay separate.
  EXPECT_EQ(filter.process(gift("luna", "Lion", 1, 1), 4), FilterOutcome::queued(3));
  EXPECT_EQ(filter.process(gift("otro", "Rose", 1, 1), 5), FilterOutcome::queued(4));
  // 5 + 7 = 12 are already waiting, so this sum exceeds 32 bits and must stop at the maximum
  // instead of wrapping round.
  EXPECT_EQ(filter.process(gift("luna", "Rose", 4294967295U, 1), 6), FilterOutcome::merged(1));
  EXPECT_EQ(filter.stats().merged, 2U);
  auto first = filter.pop_next();  // the merged gift rose to tier 4
  ASSERT_TRUE(first);
  EXPECT_EQ(first->seq, 1U);
  EXPECT_EQ(first->priority, 44);
  const ChatGift* merged = first->item.gift();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->count, 4294967295U);  // saturated
  // A merged gift keeps the time of its first part, not 3 or 6.
  EXPECT_EQ(first->enqueued_ms, 1U);

  w.merge_gifts = false;
  ChatFilter separate(w);
  separate.process(gift("luna", "Rose", 1, 1), 1);
  EXPECT_EQ(separate.process(gift("luna", "Rose", 1, 1), 2), FilterOutcome::queued(2));
}

TEST(ChatFilterTest, EmojiOnlyCommentsAndSettingsChange) {
  Wire w = reader();
  w.emojis = EmojiMode::Omit;
  ChatFilter omit(w);
  EXPECT_EQ(omit.process(comment("a", "\U0001F525"), 1), rejected(RejectReason::Empty));
  w.emojis = EmojiMode::Name;
  ChatFilter named(w);
  // Even with names switched on, a comment of one single emoji is not read; two different ones
  // are.
  EXPECT_EQ(named.process(comment("a", "\U0001F525"), 1), rejected(RejectReason::Empty));
  EXPECT_EQ(named.process(comment("b", "\U0001F525\U0001F602"), 2).kind, Kind::Queued);

  for (int i = 0; i < 5; ++i) named.process(follow(std::string("f").append(std::to_string(i))), 10 + static_cast<std::uint64_t>(i));
  Wire smaller = w;
  smaller.max_pending = 2;
  // Lowering the limit trims the waiting items at once, without needing another process call.
  named.update_settings(smaller);
  EXPECT_EQ(named.pending(), 2U);
  named.reset();
  EXPECT_EQ(named.pending(), 0U);
}

TEST(ChatFilterTest, UserKeys) {
  // Outer spaces and repeated leading @ signs are dropped; the next line shows that case and
  // accents are too.
  EXPECT_EQ(user_key(" @@Luna "), user_key("luna"));
  EXPECT_EQ(user_key("LÚNA"), user_key("luna"));
  EXPECT_NE(user_key("luna"), user_key("lunas"));
  // An empty id still yields a fixed key.
  EXPECT_EQ(user_key(""), 0xcbf29ce484222325ULL);
}

}  // namespace
}  // namespace chat_filter_test
}  // namespace qv::voice_chat
