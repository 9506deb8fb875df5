// Tests of rule matching: triggers, gift streak units, like totals, cooldowns, order and templates.
#include "qv/live_actions/matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "event_fixture.hpp"
#include "qv/live_actions/gift_streaks.hpp"

namespace qv::live_actions {
namespace matching_test {
namespace {

using namespace std::chrono_literals;
using testing::comment;
using testing::event_of;
using testing::likes;
using testing::plain_gift;
using testing::rule_of;
using testing::streak_gift;

constexpr std::int64_t kNowMs = 1'800'000'000'000;

std::vector<std::string> ids(const MatchOutcome& outcome) {
  std::vector<std::string> out;
  for (const RuleMatch& match : outcome.matches) out.push_back(match.rule->rule_id);
  return out;
}

MatchOutcome match(const std::vector<Rule>& rules, const RuleEvent& event) {
  return match_rules(rules, {}, {}, event, kNowMs);
}

TEST(GiftUnits, StreakTotalsCountOnlyTheGiftsTheyAdd) {
  GiftStreakTable table;
  const Instant t0{};
  EXPECT_EQ(table.gift_units(streak_gift(1), t0), 1U);
  EXPECT_EQ(table.gift_units(streak_gift(5), t0 + 1s), 4U);
  EXPECT_EQ(table.gift_units(streak_gift(5), t0 + 2s), 0U);
  EXPECT_EQ(table.gift_units(streak_gift(8, true), t0 + 3s), 3U);
  EXPECT_EQ(table.size(), 0U);
  // A streak the table does not know counts the message's own gifts.
  EXPECT_EQ(table.gift_units(streak_gift(10, false, 2, "s2"), t0), 2U);
  // A lower total than the one seen adds nothing and keeps the highest.
  EXPECT_EQ(table.gift_units(streak_gift(7, false, 1, "s2"), t0), 0U);
  EXPECT_EQ(table.gift_units(streak_gift(11, false, 1, "s2"), t0), 1U);
  // Streaks of other senders are their own.
  EXPECT_EQ(table.gift_units(streak_gift(11, false, 3, "s2", "2"), t0), 3U);
  EXPECT_EQ(table.gift_units(plain_gift("1", 7), t0), 7U);
  EXPECT_EQ(table.gift_units(comment("x"), t0), 0U);
}

TEST(GiftUnits, TableIsPrunedAtItsCap) {
  GiftStreakTable table;
  const Instant t0{};
  for (std::size_t i = 0; i < kMaxStreakEntries; ++i) {
    const Instant at = t0 + std::chrono::milliseconds(i);
    std::string streak("s");  // appended: GCC 12 at -O3 misreads `"s" + std::string` as an overlapping copy
    streak.append(std::to_string(i));
    static_cast<void>(table.gift_units(streak_gift(1, false, 1, streak), at));
  }
  ASSERT_EQ(table.size(), kMaxStreakEntries);
  // Nothing is idle yet: the least recently updated entry ("s0") makes room.
  static_cast<void>(table.gift_units(streak_gift(1, false, 1, "new"), t0 + 10s));
  EXPECT_EQ(table.size(), kMaxStreakEntries);
  EXPECT_EQ(table.gift_units(streak_gift(5, false, 1, "s1"), t0 + 10s), 4U) << "s1 is still known";
  EXPECT_EQ(table.gift_units(streak_gift(5, false, 1, "s0"), t0 + 10s), 1U) << "s0 was dropped";
  // Two minutes after the last update every entry is idle and goes at once.
  static_cast<void>(table.gift_units(streak_gift(1, false, 1, "late"), t0 + 10s + kStreakIdle));
  EXPECT_EQ(table.size(), 1U);
}

TEST(Matching, GiftRuleWithMinCountMatchesEveryMessageFromThere) {
  const std::vector<Rule> rules = {rule_of("r", Trigger{GiftTrigger{"5655", 10, 0}})};
  EXPECT_TRUE(match(rules, streak_gift(8)).matches.empty());
  EXPECT_EQ(ids(match(rules, streak_gift(10))), std::vector<std::string>{"r"});
  EXPECT_EQ(ids(match(rules, streak_gift(12))), std::vector<std::string>{"r"});
  EXPECT_TRUE(match(rules, plain_gift("1", 50)).matches.empty()) << "another gift id";
  const std::vector<Rule> diamonds = {rule_of("d", Trigger{AnyGiftTrigger{1, 100}})};
  EXPECT_TRUE(match(diamonds, plain_gift("1", 9, 10)).matches.empty());
  EXPECT_FALSE(match(diamonds, plain_gift("1", 10, 10)).matches.empty());
  EXPECT_FALSE(match(diamonds, plain_gift("1", 1, UINT64_MAX)).matches.empty()) << "diamonds saturate";
}

TEST(Matching, LikesEveryNCountsStepsOfTheRunningTotalPerLive) {
  const std::vector<Rule> rules = {rule_of("likes", Trigger{LikesEveryNTrigger{100}})};
  LikeTotals totals;
  std::vector<std::uint64_t> units;
  for (std::uint64_t count : {60, 60, 90}) {
    const MatchOutcome outcome = match_rules(rules, {}, totals, likes(count), kNowMs);
    units.push_back(outcome.matches.empty() ? 0 : outcome.matches[0].units);
    apply_like_totals(totals, testing::kLive, outcome.like_totals);
  }
  EXPECT_EQ(units, (std::vector<std::uint64_t>{0, 1, 1}));
  EXPECT_EQ(totals[testing::kLive]["likes"], 210U);

  // Another live starts from 0.
  const MatchOutcome other = match_rules(rules, {}, totals, likes(60, 0, "other-live"), kNowMs);
  EXPECT_TRUE(other.matches.empty());
  ASSERT_EQ(other.like_totals.size(), 1U);
  EXPECT_EQ(other.like_totals[0].total, 60U);

  // A test event starts from 0 and remembers nothing.
  RuleEvent test = likes(250);
  test.test = true;
  const MatchOutcome tested = match_rules(rules, {}, totals, test, kNowMs);
  ASSERT_EQ(tested.matches.size(), 1U);
  EXPECT_EQ(tested.matches[0].units, 2U);
  EXPECT_TRUE(tested.like_totals.empty());

  const std::vector<Rule> zero = {rule_of("zero", Trigger{LikesEveryNTrigger{0}})};
  EXPECT_TRUE(match(zero, likes(1000)).matches.empty());
}

TEST(Matching, Comments) {
  const auto rule = [](CommentMatch how, std::string text, bool case_sensitive) {
    return std::vector<Rule>{rule_of("c", Trigger{CommentTrigger{how, std::move(text), case_sensitive}})};
  };
  struct Case {
    std::vector<Rule> rules;
    const char* comment;
    bool matches;
  };
  const Case cases[] = {
      {rule(CommentMatch::StartsWith, "hola", false), "  HOLA amigos", true},
      {rule(CommentMatch::StartsWith, "hola", false), "ahola", false},
      {rule(CommentMatch::Exact, "Hola", true), " Hola ", true},
      {rule(CommentMatch::Exact, "Hola", true), "hola", false},
      {rule(CommentMatch::Exact, "Ñandú", false), "ñANDÚ", true},
      {rule(CommentMatch::Exact, "istanbul", false), "\u0130STANBUL", true},
      {rule(CommentMatch::Contains, "gg", false), "eso fue GG wp", true},
      {rule(CommentMatch::Contains, "", false), "cualquier cosa", true},
      {rule(CommentMatch::Contains, "zz", false), "nada", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!match(c.rules, comment(c.comment)).matches.empty(), c.matches) << c.comment;
  EXPECT_TRUE(match(rule(CommentMatch::Contains, "", false), event_of(EventKind::Comment)).matches.empty())
      << "a comment event without text";
}

TEST(Matching, KindsViewersAndDisabledRules) {
  std::vector<Rule> rules = {rule_of("f", Trigger{FollowTrigger{}}), rule_of("s", Trigger{ShareTrigger{}}),
                             rule_of("u", Trigger{SubscribeTrigger{}}), rule_of("j", Trigger{JoinTrigger{}})};
  EXPECT_EQ(ids(match(rules, event_of(EventKind::Share))), std::vector<std::string>{"s"});
  EXPECT_EQ(ids(match(rules, event_of(EventKind::Join))), std::vector<std::string>{"j"});
  EXPECT_TRUE(match(rules, event_of(EventKind::Viewers)).matches.empty());
  rules[0].enabled = false;
  EXPECT_TRUE(match(rules, event_of(EventKind::Follow)).matches.empty());
}

TEST(Matching, RuleCooldownBlocksAndStamps) {
  const std::vector<Rule> rules = {rule_of("c", Trigger{FollowTrigger{}}, 5, 30)};
  const RuleCooldowns fired_10s_ago = {{"c", kNowMs - 10'000}};
  EXPECT_TRUE(match_rules(rules, fired_10s_ago, {}, event_of(EventKind::Follow), kNowMs).matches.empty());

  const RuleCooldowns fired_31s_ago = {{"c", kNowMs - 31'000}};
  const MatchOutcome later = match_rules(rules, fired_31s_ago, {}, event_of(EventKind::Follow), kNowMs);
  ASSERT_EQ(later.matches.size(), 1U);
  EXPECT_TRUE(later.matches[0].stamps_cooldown);

  RuleEvent test = event_of(EventKind::Follow);
  test.test = true;
  const MatchOutcome tested = match_rules(rules, fired_10s_ago, {}, test, kNowMs);
  ASSERT_EQ(tested.matches.size(), 1U) << "a test event ignores cooldowns";
  EXPECT_FALSE(tested.matches[0].stamps_cooldown);
}

TEST(Matching, OrderIsPriorityThenRuleId) {
  const Trigger follow{FollowTrigger{}};
  const std::vector<Rule> rules = {rule_of("low", follow, 5), rule_of("high", follow, 9), rule_of("b", follow, 5),
                                   rule_of("a", follow, 5)};
  EXPECT_EQ(ids(match(rules, event_of(EventKind::Follow))), (std::vector<std::string>{"high", "a", "b", "low"}));
}

TEST(Matching, RulesSharingAnIdAndAPriorityKeepTheirListOrder) {
  // More matches than a short sort handles alone.
  std::vector<Rule> rules;
  for (int i = 0; i < 24; ++i) {
    rules.push_back(rule_of(i % 3 == 0 ? "same" : "r" + std::to_string(i), Trigger{FollowTrigger{}}));
  }
  const MatchOutcome outcome = match(rules, event_of(EventKind::Follow));
  std::vector<const Rule*> same;
  for (const RuleMatch& m : outcome.matches) {
    if (m.rule->rule_id == "same") same.push_back(m.rule);
  }
  ASSERT_EQ(same.size(), 8U);
  EXPECT_TRUE(std::ranges::is_sorted(same));
}

// Ranks worked out once for a list order its matches as comparing the rules does.
TEST(Matching, FiringRanksOrderTheMatchesAsTheRulesDo) {
  const Trigger follow{FollowTrigger{}};
  std::vector<Rule> rules;
  for (int i = 0; i < 30; ++i) {
    const std::string id = i % 4 == 0 ? "same" : "r" + std::to_string(i % 11);
    const Trigger trigger = i % 5 == 0 ? Trigger{LikesEveryNTrigger{10}} : follow;
    rules.push_back(rule_of(id, trigger, static_cast<std::uint8_t>(i % 3)));
  }
  const std::vector<std::uint32_t> ranks = firing_ranks(rules);
  std::vector<std::uint32_t> places = ranks;
  std::ranges::sort(places);
  for (std::uint32_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], i);
  for (const RuleEvent& event : {event_of(EventKind::Follow), likes(25)}) {
    const MatchOutcome pure = match(rules, event);
    CountingMatch ranked;
    LikeTotals totals;
    match_counting(rules, {}, totals, event, kNowMs, ranked, ranks);
    ASSERT_EQ(ranked.matches().size(), pure.matches.size());
    for (std::size_t i = 0; i < pure.matches.size(); ++i) EXPECT_EQ(ranked.matches()[i].rule, pure.matches[i].rule);
  }
}

// The counting matcher leaves in the totals what the pure matcher's list puts there, with the
// same matches, whether the rules come in id order or not; it lists the totals that changed.
TEST(Matching, CountingWritesWhatThePureMatcherLists) {
  const Trigger every10{LikesEveryNTrigger{10}};
  RuleEvent test = likes(25);
  test.test = true;
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    RuleEvent event;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      {"rules in id order",
       {rule_of("a", every10), rule_of("b", Trigger{LikesEveryNTrigger{3}}), rule_of("c", every10)},
       likes(25),
       {"a", "b", "c"}},
      {"rules out of id order, one not counted yet",
       {rule_of("c", every10), rule_of("new", every10), rule_of("a", every10)},
       likes(25),
       {"c", "new", "a"}},
      {"rules sharing an id count from the stored total",
       {rule_of("a", every10), rule_of("a", Trigger{LikesEveryNTrigger{4}})},
       likes(7),
       {"a"}},
      {"no likes change only a counter not made yet", {rule_of("a", every10), rule_of("new", every10)}, likes(0), {"new"}},
      {"another live starts from 0", {rule_of("a", every10)}, likes(25, 0, "other-live"), {"a"}},
      {"a test event counts nothing", {rule_of("a", every10)}, test, {}},
      {"a follow counts nothing", {rule_of("a", every10), rule_of("f", Trigger{FollowTrigger{}})},
       event_of(EventKind::Follow), {}},
  };
  CountingMatch counting;  // one room for every match, as a caller keeps it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LikeTotals listed;
    listed[testing::kLive] = {{"a", 8}, {"b", 2}, {"c", 19}};
    LikeTotals counted = listed;
    const MatchOutcome pure = match_rules(c.rules, {}, listed, c.event, kNowMs);
    apply_like_totals(listed, c.event.live_id, pure.like_totals);
    match_counting(c.rules, {}, counted, c.event, kNowMs, counting);
    EXPECT_EQ(counted, listed);
    const std::vector<RuleMatch>& matches = counting.matches();
    ASSERT_EQ(matches.size(), pure.matches.size());
    for (std::size_t i = 0; i < pure.matches.size(); ++i) {
      EXPECT_EQ(matches[i].rule, pure.matches[i].rule);
      EXPECT_EQ(matches[i].units, pure.matches[i].units);
      EXPECT_EQ(matches[i].stamps_cooldown, pure.matches[i].stamps_cooldown);
      EXPECT_TRUE(matches[i].actions.empty());
    }
    std::vector<std::string> changed;
    for (const std::string* rule_id : counting.changed()) changed.push_back(*rule_id);
    EXPECT_EQ(changed, c.changed);
    ASSERT_EQ(counting.live_id() != nullptr, !pure.like_totals.empty());
    if (counting.live_id() != nullptr) {
      EXPECT_EQ(*counting.live_id(), c.event.live_id);
    }
  }
}

TEST(Matching, LikeUnitsAreTheMultiplesOfNPassed) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::uint64_t n;
    std::uint64_t stored;
    std::uint64_t count;
    std::uint64_t units;
  };
  const Case cases[] = {
      {1, 0, 5, 5},          {100, 95, 5, 1},     {100, 100, 99, 0},  {100, 99, 201, 3},
      {10, 7, 2, 0},         {kMax, kMax - 1, 1, 1}, {3, kMax - 1, 10, 0}, {2, kMax - 3, 1000, 1},
      {1, 0, kMax + 5, 0xffffffffU},  // held at the largest repeat
      {10, 0x100000001U, 4, 1},       // totals and steps past 32 bits keep every bit of the division
      {0x10000000aU, 0x100000005U, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.stored) + " " + std::to_string(c.count));
    LikeTotals totals;
    totals[testing::kLive]["l"] = c.stored;
    const MatchOutcome outcome = match_rules({rule_of("l", Trigger{LikesEveryNTrigger{c.n}})}, {}, totals,
                                             likes(c.count), kNowMs);
    EXPECT_EQ(outcome.matches.empty() ? 0 : outcome.matches[0].units, c.units);
  }
}

TEST(Matching, EachTriggerMatchesOnlyItsEventKind) {
  const std::vector<Trigger> triggers = {Trigger{GiftTrigger{"5655", 0, 0}}, Trigger{AnyGiftTrigger{0, 0}},
                                         Trigger{CommentTrigger{CommentMatch::Contains, "", false}},
                                         Trigger{LikesEveryNTrigger{1}}, Trigger{FollowTrigger{}},
                                         Trigger{ShareTrigger{}}, Trigger{SubscribeTrigger{}}, Trigger{JoinTrigger{}}};
  RuleEvent gift = plain_gift("5655", 1, 1);
  const std::vector<RuleEvent> events = {gift,
                                         comment("hola"),
                                         likes(5),
                                         event_of(EventKind::Follow),
                                         event_of(EventKind::Share),
                                         event_of(EventKind::Subscribe),
                                         event_of(EventKind::Join),
                                         event_of(EventKind::Viewers)};
  for (const Trigger& trigger : triggers) {
    for (const RuleEvent& event : events) {
      SCOPED_TRACE(std::string(as_str(trigger.type())) + " on " + std::string(tiktok_decoder::as_str(event.kind)));
      const MatchOutcome outcome = match({rule_of("r", trigger)}, event);
      const bool reaches = !outcome.matches.empty() || !outcome.like_totals.empty();
      EXPECT_EQ(reaches, event.kind == event_kind_of(trigger.type()));
    }
  }
}

TEST(Matching, TemplatesAreFilledIntoTextParameters) {
  Rule rule = rule_of("t", Trigger{AnyGiftTrigger{1, 0}});
  rule.actions = {Action{"tts.say",
                         {{"text", {std::string("{{nickname}} envió {{gift_count}} {{gift_name}} "
                                                "{{ nickname }} {{foo}}")}},
                          {"volume", {std::uint64_t{80}}},
                          {"loud", {true}}}}};
  RuleEvent event = streak_gift(12, false, 2);
  event.gift->diamonds_unit = 5;
  const MatchOutcome outcome = match({rule}, event);
  ASSERT_EQ(outcome.matches.size(), 1U);
  const Params& params = outcome.matches[0].actions.at(0).params;
  EXPECT_EQ(*params.at("text").text(), "Rosa envió 12 Rose {{ nickname }} {{foo}}");
  EXPECT_EQ(params.at("volume"), ParamValue{std::uint64_t{80}});
  EXPECT_EQ(params.at("loud"), ParamValue{true});

  const TemplateValues values = template_values(event);
  EXPECT_EQ(values.diamonds, "60");
  EXPECT_EQ(values.unique_id, "u1");
  EXPECT_EQ(template_values(likes(5, 1200)).likes, "1200");
  EXPECT_EQ(template_values(comment("  hola ")).comment, "  hola ");
  EXPECT_EQ(template_values(event_of(EventKind::Follow, std::nullopt)).nickname, "");
}

TEST(RuleEvent, CapturedEventsCarryTheirIdsAsText) {
  tiktok_decoder::LiveEvent live;
  live.id = "tt:9";
  live.type = EventKind::Subscribe;
  live.live_id = *text::Uuid::parse_any_form("01890A5D-AC96-774B-BCCE-B302099A8057");
  live.game_id = *text::Uuid::parse_canonical("11111111-2222-4333-8444-555555555555");
  live.subscribe = 3;
  live.user = testing::user("7");
  const RuleEvent event = to_rule_event(live);
  EXPECT_EQ(event.live_id, testing::kLive);
  EXPECT_EQ(event.game_id, "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(event.kind, EventKind::Subscribe);
  EXPECT_EQ(event.subscribe_months, 3U);
  EXPECT_EQ(event.user, live.user);
}

}  // namespace
}  // namespace matching_test
}  // namespace qv::live_actions
