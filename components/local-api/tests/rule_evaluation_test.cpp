// Tests of `evaluate_rules`: what fires, in which order, how often, with which parameters, and
// what the game's memory becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/json/strict_reader.hpp"
#include "qv/local_api/rule_evaluation.hpp"

namespace qv::local_api {
namespace rule_evaluation_test {
namespace {

using live_actions::Rule;

// Event times and cooldown stamps are in milliseconds, while a rule's cooldown_seconds is in
// seconds: kNow + 10000 is ten seconds later.
constexpr std::int64_t kNow = 1'700'000'000'000;
// Like totals and diamond products are unsigned but are held at this signed maximum.
constexpr std::int64_t kMaxSigned = std::numeric_limits<std::int64_t>::max();

// A rule from its JSON text; `actions` defaults to one "say" action with the rule id as text.
Rule rule(const std::string& text) {
  auto read = json::read_text<Rule>(text);
  EXPECT_TRUE(read) << read.error().message << " in " << text;
  // Text that cannot be read fails the test but does not stop it. The empty Rule keeps the caller
  // from dereferencing a missing value.
  return read ? *read : Rule{};
}

// The id and trigger are pasted into the JSON unescaped, so the trigger must be a complete JSON
// object and the id must hold no quotes or backslashes. The single "say" action carries the rule
// id as its text, so comparing actions also tells which rule produced them.
Rule simple(const std::string& id, const std::string& trigger, int priority = 0, int cooldown_seconds = 0,
            bool enabled = true) {
  return rule(R"({"rule_id":")" + id + R"(","name":"n","enabled":)" + (enabled ? "true" : "false") +
              R"(,"priority":)" + std::to_string(priority) + R"(,"cooldown_seconds":)" +
              std::to_string(cooldown_seconds) + R"(,"trigger":)" + trigger +
              R"(,"actions":[{"action_key":"say","params":{"t":")" + id + R"("}}]})");
}

// Only the common fields are set. The record that belongs to the kind stays empty until a helper
// or test fills it, which also serves the cases of a comment or gift event without its record.
Event event_of(EventKind kind) {
  Event e;
  e.v = 1;
  e.id = "tt:1";
  e.type = kind;
  e.ts = "2024-05-01T10:00:00.000Z";
  e.live_id = "live-a";
  e.room_id = "1";
  return e;
}

Event like(std::uint64_t count, const std::string& live_id = "live-a") {
  Event e = event_of(EventKind::Like);
  e.live_id = live_id;
  e.like = Like{count, 1000};
  return e;
}

Event comment(const std::string& text) {
  Event e = event_of(EventKind::Comment);
  e.comment = Comment{text};
  return e;
}

// diamonds_total is computed from count alone and in unsigned arithmetic. With a streak it
// therefore differs from what the rules use, and gift(4, 1ULL << 62) wraps to 0 because 4 times
// 2^62 is 2^64. The tests below rely on evaluation working from the unit price and the streak
// total instead.
Event gift(std::uint64_t count, std::uint64_t unit, std::optional<std::uint64_t> streak_total = std::nullopt) {
  Event e = event_of(EventKind::Gift);
  e.user = User{"1", "viewer.one", "Ana", "https://a", {}};
  Gift g;
  g.gift_id = "5655";
  g.name = "Rose";
  g.count = count;
  g.diamonds_unit = unit;
  g.diamonds_total = count * unit;
  if (streak_total) {
    g.streakable = true;
    g.streak = Streak{"s", *streak_total, false};
  }
  e.gift = g;
  return e;
}

// There is one entry per action, not per rule, in the order produced: "rx2" is one action of rule
// r with repeat 2.
std::vector<std::string> fired(const Evaluation& evaluation) {
  std::vector<std::string> out;
  for (const auto& action : evaluation.actions) out.push_back(action.rule_id + "x" + std::to_string(action.repeat));
  return out;
}

TEST(EvaluateRules, ViewersEventsFireNothingAndChangeNothing) {
  // The thresholds are as low as they go, so these rules would fire on nearly any event of their
  // own kind. What stops them is the kind of the event.
  const std::vector<Rule> rules = {
      simple("a", R"({"type":"any_gift","min_count":0,"min_diamonds":0})"),
      simple("b", R"({"type":"likes_every_n","n":1})"),
      simple("c", R"({"type":"comment","match":"contains","text":"","case_sensitive":false})"),
      simple("d", R"({"type":"follow"})"), simple("e", R"({"type":"join"})"),
  };
  EngineState state;
  // A stamp is put in first so that the comparison below can tell a state handed back untouched
  // from one that was reset to empty.
  state.cooldowns["x"] = 5;
  Event viewers = event_of(EventKind::Viewers);
  viewers.viewers = Viewers{10, std::nullopt};
  const Evaluation out = evaluate_rules(rules, state, viewers, kNow);
  EXPECT_TRUE(out.actions.empty());
  EXPECT_EQ(out.state, state);
}

TEST(EvaluateRules, LikesCountPerLiveAndFireOnEachMultipleCrossed) {
  const Rule every10 = simple("r", R"({"type":"likes_every_n","n":10})");
  const Rule cooling = simple("c", R"({"type":"likes_every_n","n":10})", 0, 60);
  const Rule disabled = simple("d", R"({"type":"likes_every_n","n":10})", 0, 0, false);
  struct Step {
    const char* name;
    std::vector<Rule> rules;
    std::vector<Event> events;
    std::int64_t step_ms;  // between events
    std::vector<std::vector<std::string>> fired;
  };
  // A rule fires once for each multiple between the old and the new total, as one action with a
  // repeat. From 0 to 25 with n 10 crosses 10 and 20, so repeat is 2; 4, 4 and 4 reach 12 and
  // cross 10 on the third event. The cooling rule passes 20 one second after firing, and that
  // multiple is lost, not paid later.
  const Step steps[] = {
      {"4, 4 and 4 likes", {every10}, {like(4), like(4), like(4)}, 0, {{}, {}, {"rx1"}}},
      {"25 likes from 0", {every10}, {like(25)}, 0, {{"rx2"}}},
      {"each live counts from 0", {every10}, {like(8, "live-a"), like(8, "live-b"), like(8, "live-a")}, 0,
       {{}, {}, {"rx1"}}},
      {"a cooling rule counts but does not make up multiples", {cooling}, {like(10), like(10), like(5)}, 1000,
       {{"cx1"}, {}, {}}},
      {"a disabled rule counts nothing", {disabled}, {like(30)}, 0, {{}}},
      {"n 0 never fires", {simple("z", R"({"type":"likes_every_n","n":0})")}, {like(30)}, 0, {{}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EngineState state;
    std::int64_t now = kNow;
    for (std::size_t i = 0; i < step.events.size(); ++i) {
      const Evaluation out = evaluate_rules(step.rules, state, step.events[i], now);
      EXPECT_EQ(fired(out), step.fired[i]) << "event " << i;
      // The next event must start from the state this one returned, or the counters would never
      // add up across events.
      state = out.state;
      now += step.step_ms;
    }
    // These extra checks are chosen by the start of the step's name, so renaming a step drops its
    // check without any failure.
    if (std::string(step.name).starts_with("a cooling")) {
      // 10 + 10 + 5: the likes that came during the cooldown are in the total although they fired
      // nothing.
      EXPECT_EQ(state.counters["live-a"]["c"], 25U);
    }
    if (std::string(step.name).starts_with("a disabled")) {
      // A disabled rule must not even leave a zero entry behind, as that would count as a change
      // of the state.
      EXPECT_TRUE(state.counters.empty());
    }
  }
}

TEST(EvaluateRules, LikeTotalsAreHeldAtTheSignedLimit) {
  EngineState state;
  // The total starts at 9223372036854775806 and the likes added are the unsigned maximum, so a
  // plain sum would wrap. Held at the limit it moves by one, to ...807. Divided by n = 2 both give
  // 4611686018427387903, so no multiple is crossed and nothing fires.
  state.counters["live-a"]["r"] = static_cast<std::uint64_t>(kMaxSigned) - 1;
  const Evaluation out = evaluate_rules({simple("r", R"({"type":"likes_every_n","n":2})")}, state,
                                        like(std::numeric_limits<std::uint64_t>::max()), kNow);
  EXPECT_EQ(out.state.counters.at("live-a").at("r"), static_cast<std::uint64_t>(kMaxSigned));
  EXPECT_TRUE(out.actions.empty());
}

TEST(EvaluateRules, FiredRulesGoByPriorityThenRuleId) {
  // The list is neither in priority nor in id order: m stands before b at the same priority, yet b
  // must come first. Rule a has the highest priority but waits for a share, so it must not show
  // up.
  const std::vector<Rule> rules = {
      simple("m", R"({"type":"follow"})", 100), simple("b", R"({"type":"follow"})", 100),
      simple("low", R"({"type":"follow"})", 0), simple("z", R"({"type":"follow"})", 200),
      simple("a", R"({"type":"share"})", 255),
  };
  const Evaluation out = evaluate_rules(rules, {}, event_of(EventKind::Follow), kNow);
  EXPECT_EQ(fired(out), (std::vector<std::string>{"zx1", "bx1", "mx1", "lowx1"}));
}

TEST(EvaluateRules, CommentMatching) {
  struct Case {
    const char* trigger;
    std::optional<std::string> comment;  // none: a comment event without its record
    bool fires;
  };
  // The comment is trimmed before matching, including wide spaces such as U+3000, but the rule's
  // text is not: " hola" can never equal a trimmed comment, and " 2" matches inside "!voto 2". An
  // empty "contains" text matches even a blank comment, though not an event without its comment
  // record. Without case sensitivity U+0130 has to become a plain "i"; full Unicode lowercasing
  // would add a combining dot and the match would fail.
  const Case cases[] = {
      {R"({"type":"comment","match":"contains","text":"","case_sensitive":false})", "   ", true},
      {R"({"type":"comment","match":"contains","text":"","case_sensitive":false})", std::nullopt, false},
      {R"({"type":"comment","match":"exact","text":"hola","case_sensitive":false})", "  HOLA  ", true},
      {R"({"type":"comment","match":"exact","text":"hola","case_sensitive":true})", "  HOLA  ", false},
      {R"({"type":"comment","match":"exact","text":"hola","case_sensitive":true})", "\u3000hola\n", true},
      {R"({"type":"comment","match":"exact","text":"istanbul","case_sensitive":false})", "\u0130STANBUL", true},
      {R"({"type":"comment","match":"starts_with","text":"!voto","case_sensitive":false})", "!VOTO 2", true},
      {R"({"type":"comment","match":"starts_with","text":"voto","case_sensitive":false})", "!voto 2", false},
      {R"({"type":"comment","match":"contains","text":" 2","case_sensitive":false})", "!voto 2", true},
      {R"({"type":"comment","match":"exact","text":" hola","case_sensitive":false})", " hola", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.trigger) + " / " + c.comment.value_or("(none)"));
    Event e = event_of(EventKind::Comment);
    if (c.comment) e.comment = Comment{*c.comment};
    const Evaluation out = evaluate_rules({simple("r", c.trigger)}, {}, e, kNow);
    EXPECT_EQ(out.actions.size(), c.fires ? 1U : 0U);
  }
}

TEST(EvaluateRules, GiftThresholdsUseTheStreakTotalAndTheDiamondCap) {
  struct Case {
    const char* name;
    const char* trigger;
    Event event;
    bool fires;
  };
  // A streak event with count 1 and total 10 meets min_count 10. The id 565 is a prefix of 5655,
  // so ids must be compared whole. For four gifts of 2^62 diamonds the product 2^64 is held at
  // 9223372036854775807: it meets a threshold of exactly that value and misses one that is higher
  // by 1.
  const Case cases[] = {
      {"streak total counts", R"({"type":"gift","gift_id":"5655","min_count":10,"min_diamonds":0})", gift(1, 1, 10),
       true},
      {"count below", R"({"type":"gift","gift_id":"5655","min_count":10,"min_diamonds":0})", gift(9, 1), false},
      {"another gift id", R"({"type":"gift","gift_id":"565","min_count":0,"min_diamonds":0})", gift(1, 1), false},
      {"diamonds reached", R"({"type":"any_gift","min_count":0,"min_diamonds":30})", gift(3, 10), true},
      {"diamonds short", R"({"type":"any_gift","min_count":0,"min_diamonds":31})", gift(3, 10), false},
      {"the product is held at the signed limit",
       R"({"type":"any_gift","min_count":0,"min_diamonds":9223372036854775807})", gift(4, 1ULL << 62), true},
      {"not above it", R"({"type":"any_gift","min_count":0,"min_diamonds":9223372036854775808})",
       gift(4, 1ULL << 62), false},
      {"a comment is no gift", R"({"type":"any_gift","min_count":0,"min_diamonds":0})", comment("x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(evaluate_rules({simple("r", c.trigger)}, {}, c.event, kNow).actions.size(), c.fires ? 1U : 0U);
  }
}

TEST(EvaluateRules, TextParametersAreRenderedAndCut) {
  const Rule r = rule(R"({"rule_id":"r","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
    "trigger":{"type":"any_gift","min_count":0,"min_diamonds":0},
    "actions":[{"action_key":"say","params":{
      "t":"{{nickname}} x{{gift_count}} {{gift_name}} = {{diamonds}}; {{ nickname }} {{foo}} {{likes}}",
      "n":-3, "b":true, "f":1.5}},
      {"action_key":"second","params":{}}]})");
  const Evaluation out = evaluate_rules({r}, {}, gift(1, 2, 7), kNow);
  ASSERT_EQ(out.actions.size(), 2U);
  const auto& params = out.actions[0].params;
  // The count is the streak total 7, not the event's count of 1, and the diamonds are 7 x 2 = 14.
  // A placeholder with inner spaces or an unknown name stays as written. {{likes}} is a known name
  // without a value in a gift event, so it becomes empty and leaves the space before it.
  EXPECT_EQ(*params.at("t").text(), "Ana x7 Rose = 14; {{ nickname }} {{foo}} ");
  // Only text is rendered; numbers and booleans must keep their type and value.
  EXPECT_EQ(params.at("n"), live_actions::ParamValue{std::int64_t{-3}});
  EXPECT_EQ(params.at("b"), live_actions::ParamValue{true});
  EXPECT_EQ(params.at("f"), live_actions::ParamValue{1.5});
  EXPECT_EQ(out.actions[1].action_key, "second");
  // A rule's actions come out in the order they are written, each carrying the id of its rule.
  EXPECT_EQ(out.actions[1].rule_id, "r");

  const Rule echo = rule(R"({"rule_id":"e","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
    "trigger":{"type":"comment","match":"contains","text":"","case_sensitive":false},
    "actions":[{"action_key":"say","params":{"t":"{{comment}}!"}}]})");
  std::string long_comment;
  // Each of these characters takes two bytes in UTF-8, so a limit counted in bytes and one counted
  // in characters give different results.
  for (int i = 0; i < 600; ++i) long_comment += "\u00f1";
  const Evaluation cut = evaluate_rules({echo}, {}, comment(" " + long_comment), kNow);
  ASSERT_EQ(cut.actions.size(), 1U);
  const std::string rendered = *cut.actions[0].params.at("t").text();
  // The rendered text is cut to 500 characters: the space and 499 letters, which are 998 bytes.
  // The cut comes after rendering, so the "!" of the template is lost too. The leading space shows
  // that {{comment}} inserts the text untrimmed, unlike matching.
  EXPECT_EQ(rendered, " " + long_comment.substr(0, 499 * 2));
}

TEST(EvaluateRules, CooldownsAndTestEvents) {
  const Rule r = simple("r", R"({"type":"follow"})", 0, 10);
  EngineState state;
  const Evaluation first = evaluate_rules({r}, state, event_of(EventKind::Follow), kNow);
  ASSERT_EQ(first.actions.size(), 1U);
  // Firing stamps the time of the evaluation, not the event's own ts field.
  EXPECT_EQ(first.state.cooldowns.at("r"), kNow);

  struct Case {
    const char* name;
    std::int64_t now;
    bool test;
    bool fires;
    std::int64_t stamp;
  };
  // The cooldown ends at exactly 10000 ms: 9999 holds the rule and 10000 fires it and moves the
  // stamp. A test event skips the cooldown and must not restart it for real viewers. For the last
  // case, subtracting the stamp from the lowest 64-bit value would overflow a signed integer; the
  // rule must simply stay held.
  const Case cases[] = {
      {"9.999 s later", kNow + 9999, false, false, kNow},
      {"10 s later", kNow + 10000, false, true, kNow + 10000},
      {"a test event in the cooldown fires and stamps nothing", kNow + 1, true, true, kNow},
      {"a clock far back does not overflow", std::numeric_limits<std::int64_t>::min(), false, false, kNow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Event e = event_of(EventKind::Follow);
    e.test = c.test;
    // Each case starts from the state after the first firing, not from the previous case, so their
    // order does not matter.
    const Evaluation out = evaluate_rules({r}, first.state, e, c.now);
    EXPECT_EQ(out.actions.size(), c.fires ? 1U : 0U);
    EXPECT_EQ(out.state.cooldowns.at("r"), c.stamp);
  }

  // Test likes count from 0 and store nothing.
  EngineState counted;
  // With the stored 9, five likes would reach 14 and cross 10. Counted from 0 they reach 5 and
  // fire nothing, and the stored 9 must still be there afterwards.
  counted.counters["live-a"]["l"] = 9;
  Event test_like = like(5);
  test_like.test = true;
  const Evaluation out =
      evaluate_rules({simple("l", R"({"type":"likes_every_n","n":10})")}, counted, test_like, kNow);
  EXPECT_TRUE(out.actions.empty());
  EXPECT_EQ(out.state, counted);
}

TEST(EvaluateRules, RulesSharingAnIdBothReadTheGivenState) {
  const Rule a = simple("same", R"({"type":"follow"})", 0, 10);
  EngineState state;
  // Cooldowns are kept by rule id, so both copies share one stamp. If the second read the stamp
  // just written by the first, it would be held for 10 seconds and only one action would come out.
  const Evaluation out = evaluate_rules({a, a}, state, event_of(EventKind::Follow), kNow);
  EXPECT_EQ(out.actions.size(), 2U);
}

// The dispatcher runs only the rules of the event's kind: they must fire, count and stamp what
// the whole configuration does, in the same order.
TEST(RulesByKind, AnEventsKindFiresWhatTheWholeListFires) {
  // The list holds what could go wrong when it is split: likes rules out of priority order, both
  // gift triggers in one kind, two rules with one id where just one has a cooldown, and a disabled
  // rule with a high priority.
  const std::vector<Rule> rules = {
      simple("z-likes", R"({"type":"likes_every_n","n":3})", 2), simple("a-likes", R"({"type":"likes_every_n","n":5})"),
      simple("m", R"({"type":"any_gift","min_count":1,"min_diamonds":0})", 1, 30),
      simple("b", R"({"type":"gift","gift_id":"5655","min_count":1,"min_diamonds":0})", 1),
      simple("same", R"({"type":"follow"})", 4), simple("same", R"({"type":"follow"})", 4, 10),
      simple("off", R"({"type":"follow"})", 9, 0, false),
      simple("c", R"({"type":"comment","match":"contains","text":"","case_sensitive":false})"),
      simple("s", R"({"type":"share"})"), simple("u", R"({"type":"subscribe"})"), simple("j", R"({"type":"join"})"),
  };
  const RulesByKind by_kind = rules_by_kind(rules);
  std::size_t listed = 0;
  for (const auto& kind_rules : by_kind) listed += kind_rules.size();
  EXPECT_EQ(listed, rules.size() - 1);  // the disabled rule is left out
  EngineState state;
  // Seven likes take a-likes from 4 to 11, past 5 and 10, and z-likes from 1 to 8, past 3 and 6,
  // so both fire with repeat 2 and both totals must be stored.
  state.counters["live-a"]["a-likes"] = 4;
  state.counters["live-a"]["z-likes"] = 1;
  // Rule m cools for 30 seconds and was stamped 60 seconds ago, so the gift event fires it and
  // must write a new stamp.
  state.cooldowns["m"] = kNow - 60'000;
  const std::vector<Event> events = {like(7),
                                     gift(2, 1),
                                     comment("hola"),
                                     event_of(EventKind::Follow),
                                     event_of(EventKind::Share),
                                     event_of(EventKind::Subscribe),
                                     event_of(EventKind::Join),
                                     event_of(EventKind::Viewers)};
  for (const Event& e : events) {
    SCOPED_TRACE(std::string(tiktok_decoder::as_str(e.type)));
    const Evaluation whole = evaluate_rules(rules, state, e, kNow);
    // The lists are indexed by the numeric value of the event kind. The same starting state goes
    // to both calls and is not carried from event to event, so a difference points to this kind's
    // list.
    const Evaluation kind = evaluate_rules(by_kind[static_cast<std::size_t>(e.type)], state, e, kNow);
    EXPECT_EQ(kind.actions, whole.actions);
    EXPECT_EQ(kind.state, whole.state);
  }
}

// A gift event runs only the rules of its gift id and the any_gift rules: they must fire and stamp
// what the whole configuration does, in the same order, whether a rule names the id or none does.
TEST(GameRules, AGiftEventFiresWhatTheWholeListFires) {
  // Named and any_gift rules are mixed at equal priorities, so a list merged in the wrong order
  // would show. The two rules called "same" have equal priority and id but different triggers,
  // which leaves nothing but their place in the list to order them.
  const std::vector<Rule> rules = {
      simple("z", R"({"type":"gift","gift_id":"5655","min_count":1,"min_diamonds":0})", 2),
      simple("a", R"({"type":"any_gift","min_count":1,"min_diamonds":0})", 2, 30),
      simple("m", R"({"type":"gift","gift_id":"5655","min_count":1,"min_diamonds":0})", 2, 10),
      simple("b", R"({"type":"gift","gift_id":"77","min_count":1,"min_diamonds":0})", 5),
      simple("same", R"({"type":"any_gift","min_count":0,"min_diamonds":0})", 1),
      simple("same", R"({"type":"gift","gift_id":"5655","min_count":0,"min_diamonds":0})", 1),
      simple("big", R"({"type":"gift","gift_id":"5655","min_count":5,"min_diamonds":0})", 9),
      simple("off", R"({"type":"gift","gift_id":"5655","min_count":0,"min_diamonds":0})", 9, 0, false),
      simple("f", R"({"type":"follow"})"),
  };
  const GameRules game(rules);
  EngineState state;
  state.cooldowns["a"] = kNow - 60'000;
  // Rule m cools for 10 seconds and was stamped 5 seconds ago, so it is held; rule a above is past
  // its 30 seconds and fires. The shorter list must give the same answers for both.
  state.cooldowns["m"] = kNow - 5'000;
  Event named_elsewhere = gift(2, 1);
  // Id 77 is named by rule b alone, and the id 9 below by no rule, where the any_gift rules must
  // still be reached.
  named_elsewhere.gift->gift_id = "77";
  Event named_by_none = gift(2, 1);
  named_by_none.gift->gift_id = "9";
  // A gift event without its record has no id to look up, and the lookup must cope with that as
  // well.
  Event without_gift = event_of(EventKind::Gift);
  for (const Event& e : {gift(2, 1), gift(7, 1), named_elsewhere, named_by_none, without_gift,
                         event_of(EventKind::Follow)}) {
    SCOPED_TRACE(e.gift ? e.gift->gift_id : std::string(tiktok_decoder::as_str(e.type)));
    const Evaluation whole = evaluate_rules(rules, state, e, kNow);
    const Evaluation reached = evaluate_rules(game.for_event(rule_event_of(e)), state, e, kNow);
    // The short names are compared first because they make a failure easier to read than whole
    // actions do.
    EXPECT_EQ(fired(reached), fired(whole));
    EXPECT_EQ(reached.actions, whole.actions);
    EXPECT_EQ(reached.state, whole.state);
  }
  // These are the expected names for seven gifts, so the two sides above cannot agree by both
  // being wrong. big needs 5 and has priority 9; a and z follow at 2 by id while m cools; the two
  // rules called same come last.
  EXPECT_EQ(fired(evaluate_rules(rules, state, gift(7, 1), kNow)),
            (std::vector<std::string>{"bigx1", "ax1", "zx1", "samex1", "samex1"}));

  // Many gift ids and many any_gift rules: the lists by id would repeat the any_gift rules past the
  // bound, and a gift event runs the kind's whole list.
  std::vector<Rule> crowded;
  // Eight ids with eight any_gift rules each would make eight lists of nine entries, 72 in all for
  // 16 rules. This growth is what the bound prevents.
  for (int i = 0; i < 8; ++i) {
    crowded.push_back(simple("any" + std::to_string(i), R"({"type":"any_gift","min_count":1,"min_diamonds":0})"));
    crowded.push_back(simple("id" + std::to_string(i),
                             R"({"type":"gift","gift_id":")" + std::to_string(5650 + i) + R"(","min_count":1,"min_diamonds":0})"));
  }
  const GameRules crowded_game(crowded);
  // A size of 16 shows that the whole gift list is used. Rules for other ids are then in it, so
  // evaluation itself must still check the id: only id5, which names 5655, and the any_gift rules
  // fire.
  EXPECT_EQ(crowded_game.for_event(rule_event_of(gift(2, 1))).size(), crowded.size());
  EXPECT_EQ(fired(evaluate_rules(crowded_game.for_event(rule_event_of(gift(2, 1))), {}, gift(2, 1), kNow)),
            fired(evaluate_rules(crowded, {}, gift(2, 1), kNow)));
  // Rule big is listed although two gifts are below its minimum of 5: the lookup selects by id,
  // and thresholds are left to the evaluation.
  EXPECT_EQ(game.for_event(rule_event_of(gift(2, 1))).size(), 6U);  // z, a, m, same, same, big
}

// The dispatcher saves a game's memory only when `apply_rules` says it changed: a change missed
// loses counters, a change reported for nothing writes the store on every event.
TEST(ApplyRules, ChangesTheMemoryInPlaceAndSaysWhetherItChanged) {
  const Rule likes = simple("l", R"({"type":"likes_every_n","n":10})");
  const Rule cooled = simple("c", R"({"type":"follow"})", 0, 10);
  const Rule plain = simple("p", R"({"type":"follow"})");
  // Every case starts from a copy of this memory: four likes in live-a, and rule c stamped at
  // kNow.
  EngineState counted;
  counted.counters["live-a"]["l"] = 4;
  counted.cooldowns["c"] = kNow;
  Event test_like = like(5);
  test_like.test = true;
  Event follow = event_of(EventKind::Follow);
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    Event event;
    std::int64_t now;
    bool changed;
  };
  // What counts is whether the memory differs, not whether a rule fired: three likes reach 7, fire
  // nothing and still change it. Zero likes leave 4 as it is in live-a, but in live-b they create
  // an entry of 0, which is a change. A rule that fires without a cooldown changes nothing.
  const Case cases[] = {
      {"likes move a counter", {likes}, like(3), kNow, true},
      {"no likes keep the total as it is", {likes}, like(0), kNow, false},
      {"no likes in a live not yet counted start its counter", {likes}, like(0, "live-b"), kNow, true},
      {"a test like stores nothing", {likes}, test_like, kNow, false},
      {"a rule without cooldown stamps nothing", {plain}, follow, kNow, false},
      {"a cooling rule does not fire", {cooled}, follow, kNow + 9999, false},
      {"a fired rule with a cooldown stamps it", {cooled}, follow, kNow + 10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState state = counted;
    // apply_rules edits state in place, so a copy is kept, both as input for evaluate_rules and to
    // see afterwards whether anything moved.
    const EngineState before = state;
    const Evaluation evaluated = evaluate_rules(c.rules, before, c.event, c.now);
    const AppliedRules applied = apply_rules(c.rules, state, rule_event_of(c.event), c.now);
    EXPECT_EQ(applied.state_changed, c.changed);
    // The flag is also checked against the real difference, so a wrong expectation in the table
    // cannot hide a wrong report.
    EXPECT_EQ(applied.state_changed, state != before);
    // The in-place call and the one that returns a new state must agree on memory and actions, so
    // the evaluate_rules tests above speak for both.
    EXPECT_EQ(state, evaluated.state);
    EXPECT_EQ(applied.actions, evaluated.actions);
  }
}

}  // namespace
}  // namespace rule_evaluation_test
}  // namespace qv::local_api
