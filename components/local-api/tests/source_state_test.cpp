// Tests of one overlay source at run time: events, views, resets, timers and the bounds.
#include "qv/local_api/source_state.hpp"

#include <string>

#include <gtest/gtest.h>

namespace qv::local_api {
namespace source_state_test {
namespace {

// Takes one source through its life at run time: a JSON definition is compiled and made into a
// state, events go in through update_source, and source_view returns the JSON that is compared.
// The definition must be valid, as the helper reads the compiled source "s" straight away. The
// result of update_source is false for an event the source refuses, and also for one that only
// moves a remainder the view does not show. Time is passed in: timers follow the now argument,
// while cooldowns and the merging of likes follow the event's own at_ms. The tests of timers and
// bounds also look into the state held in op.
SourceState source(std::string_view definition) {
  JsonMap map;
  map.emplace("s", json::Value::parse(definition));
  std::expected<SourceDefs, std::string> defs = compile_sources(map);
  EXPECT_TRUE(defs) << defs.error();
  return new_source_state(defs->at("s"));
}

OpEvent event(EventCode type, std::string user_id, std::int64_t at_ms = 0) {
  OpEvent e;
  e.type = type;
  e.user = std::make_shared<const OpUser>(OpUser{user_id, "@" + user_id, "Nick " + user_id, "https://a/" + user_id});
  e.at_ms = at_ms;
  return e;
}

// Here count is the number of likes this event brings and total is the running total it reports.
// Sums of like.total_max read the second, unit rules and the last list the first.
OpEvent like(std::string user_id, std::uint64_t count, std::uint64_t total, std::int64_t at_ms = 0) {
  OpEvent e = event(EventCode::Like, std::move(user_id), at_ms);
  e.count = count;
  e.like_total = total;
  return e;
}

// The defaults describe a single gift outside any streak. The fixed gift id is the one that the
// filter test allows and the streak test expects in its item.
OpEvent gift(std::string user_id, std::uint64_t diamonds, std::string streak = {}, bool ended = true) {
  OpEvent e = event(EventCode::Gift, std::move(user_id));
  e.count = 1;
  e.diamonds_total = diamonds;
  e.gift_id = "5655";
  e.streak_id = std::move(streak);
  e.streak_ended = ended;
  return e;
}

OpEvent comment(std::string user_id, std::string text) {
  OpEvent e = event(EventCode::Comment, std::move(user_id));
  e.text = std::move(text);
  return e;
}

// The reset keeps the highest total seen as the new starting point. After 150 and a reset, a total
// of 160 therefore counts as 10 and not as 160.
TEST(SourceState, LikeTotalMaxAcrossAReset) {
  SourceState s = source(R"({"op":"sum","on":"like","value":"like.total_max"})");
  update_source(s, like("u", 1, 100), 0);
  update_source(s, like("u", 1, 150), 0);
  EXPECT_EQ(source_view(s, 0), json::Value::parse(R"({"value":150})"));
  reset_source(s);
  EXPECT_EQ(source_view(s, 0)["value"], 0);
  EXPECT_TRUE(update_source(s, like("u", 1, 160), 0));
  EXPECT_EQ(source_view(s, 0)["value"], 10);
}

TEST(SourceState, BoardRanksEqualTotalsByArrival) {
  SourceState s = source(R"({"op":"board","on":"gift","value":"gift.diamonds_total","top":3})");
  EXPECT_FALSE(update_source(s, gift("a", 0), 0));  // nothing to add
  EXPECT_FALSE(update_source(s, gift("", 5), 0));   // no user
  update_source(s, gift("b", 5), 0);
  update_source(s, gift("a", 5), 0);
  const json::Value view = source_view(s, 0);
  // Two people and a total of 10 also show that the two refused gifts left no trace.
  EXPECT_EQ(view["people"], 2);
  EXPECT_EQ(view["total"], 10);
  ASSERT_EQ(view["top"].size(), 2U);
  EXPECT_EQ(view["top"][0], json::Value::parse(R"({"avatar_url":"https://a/b","nickname":"Nick b","rank":1,
      "unique_id":"@b","user_id":"b","value":5})"));
  EXPECT_EQ(view["top"][1]["user_id"], "a");
  // One more diamond takes "a" to 6, past the 5 of "b", so arrival order decides only between
  // equal totals.
  update_source(s, gift("a", 1), 0);
  EXPECT_EQ(source_view(s, 0)["top"][0]["user_id"], "a");
  reset_source(s);
  EXPECT_EQ(source_view(s, 0), json::Value::parse(R"({"people":0,"top":[],"total":0})"));
}

// A digit picks an option counting from 1, so "2" votes for "No". Other text is compared with the
// options in normalised form, which lets "si" match "Sí".
TEST(SourceState, TallyVotesByDigitAndByWord) {
  SourceState s = source(R"({"op":"tally","on":"comment","options":["Sí","No","Rojo"]})");
  EXPECT_TRUE(update_source(s, comment("a", "2"), 0));
  EXPECT_FALSE(update_source(s, comment("b", "0"), 0));
  EXPECT_FALSE(update_source(s, comment("b", "4"), 0));   // no fallback to text
  // The refused "0" and "4" did not use up this user's vote.
  EXPECT_TRUE(update_source(s, comment("b", "si por favor"), 0));
  EXPECT_FALSE(update_source(s, comment("c", "por"), 0));
  EXPECT_FALSE(update_source(s, comment("", "1"), 0));
  EXPECT_FALSE(update_source(s, comment("a", "1"), 0));   // no change_vote
  EXPECT_EQ(source_view(s, 0), json::Value::parse(R"({"total":2,"voters":2,"votes":[1,1,0]})"));

  SourceState change = source(R"({"op":"tally","on":"comment","options":["a","b"],"change_vote":true})");
  update_source(change, comment("u", "1"), 0);
  // The vote moves from one option to the other, from [1,0] to [0,1], and the number of voters
  // stays at one.
  EXPECT_TRUE(update_source(change, comment("u", "2"), 0));
  // The word "b" names the option this user already holds, so nothing changes and the result is
  // false.
  EXPECT_FALSE(update_source(change, comment("u", "b"), 0));
  EXPECT_EQ(source_view(change, 0)["votes"], json::Value::parse("[0,1]"));
  // A reset clears the counts but keeps one place per option, so the view shows [0,0] and not an
  // empty list.
  reset_source(change);
  EXPECT_EQ(source_view(change, 0), json::Value::parse(R"({"total":0,"voters":0,"votes":[0,0]})"));
}

// Throws std::bad_variant_access when the source is not a timer. The reference points into s, so
// writes through it change the source under test.
state::Timer& timer_of(SourceState& s) { return std::get<state::Timer>(s.op); }

// Puts the timer into the running state directly, with its end at now plus remaining. It leaves
// added_ms alone, so what a view shows there comes from the events sent afterwards.
void run_timer(SourceState& s, std::int64_t now, std::int64_t remaining) {
  state::Timer& t = timer_of(s);
  t.status = TimedStatus::Running;
  t.started_at_ms = now;
  t.ends_at_ms = now + remaining;
}

TEST(SourceState, TimerCapAndSnipe) {
  SourceState s = source(R"({"op":"timer","max_s":60,"add":[{"on":"follow","seconds":30}],
                             "snipe":{"on":["gift"],"last_s":600,"add_s":15}})");
  run_timer(s, 1000, 55'000);
  // The follow is worth 30 s, but 55 s are left and the cap is 60 s, so only 5 s are added, and
  // added_ms reports those 5 s and not the 30.
  EXPECT_TRUE(update_source(s, event(EventCode::Follow, "u"), 1000));
  EXPECT_EQ(source_view(s, 1000)["remaining_ms"], 60'000);
  EXPECT_EQ(source_view(s, 1000)["added_ms"], 5'000);

  SourceState sniped = source(R"({"op":"timer","max_s":60,"snipe":{"on":["gift"],"last_s":600,"add_s":15}})");
  run_timer(sniped, 1000, 55'000);
  EXPECT_TRUE(update_source(sniped, gift("u", 1), 1000));
  // The snipe ignores max_s: 55 s plus 15 s gives 70 s, above the cap of 60 s.
  EXPECT_EQ(source_view(sniped, 1000)["remaining_ms"], 70'000);
  // Follow is neither in the snipe's list nor covered by an add rule, so the timer stays as it is.
  EXPECT_FALSE(update_source(sniped, event(EventCode::Follow, "u"), 1000));
}

TEST(SourceState, TimerUnitRuleCarriesTheRemainder) {
  SourceState s = source(R"({"op":"timer","add":[{"on":"like","per":"unit","every":100,"seconds":1}]})");
  run_timer(s, 0, 10'000);
  // Returns false because 60 likes do not complete a unit of 100, yet they are kept for the next
  // event.
  EXPECT_FALSE(update_source(s, like("u", 60, 0), 0));
  EXPECT_TRUE(update_source(s, like("u", 60, 0), 0));  // 120: one unit, 20 carried
  EXPECT_EQ(source_view(s, 0)["remaining_ms"], 11'000);
  EXPECT_TRUE(update_source(s, like("u", 80, 0), 0));  // 100 again
  EXPECT_EQ(source_view(s, 0)["remaining_ms"], 12'000);
  // The 20 carried over and the 80 new likes made exactly one unit, so the first rule has no
  // remainder.
  EXPECT_EQ(timer_of(s).units.at(0), 0U);
}

TEST(SourceState, TimerEndsWithoutEventsAndSaturates) {
  SourceState s = source(R"({"op":"timer"})");
  run_timer(s, 0, 5'000);
  EXPECT_EQ(source_view(s, 4'999)["state"], "running");
  // The end itself already counts as ended: at 4999 ms the timer runs, at 5000 ms it does not. The
  // view works this out from now alone, without any event, and gives null for the end time.
  const json::Value ended = source_view(s, 5'000);
  EXPECT_EQ(ended, json::Value::parse(R"({"added_ms":0,"ends_at_ms":null,"remaining_ms":0,"started_at_ms":0,
      "state":"ended"})"));

  // A snipe may push the end to the i64 limit; the sums stop there instead of wrapping.
  SourceState far = source(R"({"op":"timer","add":[{"on":"gift","per":"diamond","seconds":3600}]})");
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  run_timer(far, 10, 1000);
  // The largest unsigned count times 3600 s goes far beyond a signed 64-bit number, so the end has
  // to stop at the maximum.
  EXPECT_TRUE(update_source(far, gift("u", std::numeric_limits<std::uint64_t>::max()), 10));
  EXPECT_EQ(timer_of(far).ends_at_ms, kMax);
  EXPECT_EQ(source_view(far, 10)["state"], "running");
  timer_add(timer_of(far), 0, kMax, 20, true);
  EXPECT_EQ(timer_of(far).ends_at_ms, kMax);
  // A total that wrapped would turn negative, which this check would catch.
  EXPECT_GT(timer_of(far).added_ms, 0);
  // The lowest value added to an end at the maximum gives -1, which fits the type and lies before
  // the current time of 20, so the timer is over.
  timer_add(timer_of(far), 0, std::numeric_limits<std::int64_t>::min(), 20, true);
  EXPECT_EQ(source_view(far, 20)["state"], "ended");
}

TEST(SourceState, OnceAndCooldown) {
  SourceState once = source(R"({"op":"sum","on":"follow","per_user":"once"})");
  EXPECT_TRUE(update_source(once, event(EventCode::Follow, "a"), 0));
  EXPECT_FALSE(update_source(once, event(EventCode::Follow, "a"), 0));
  // An event without a user cannot be counted once per user, so it is refused. The cooldown below
  // lets such an event through.
  EXPECT_FALSE(update_source(once, event(EventCode::Follow, ""), 0));
  EXPECT_TRUE(update_source(once, event(EventCode::Follow, "b"), 0));

  SourceState cool = source(R"({"op":"sum","on":"share","cooldown_s":10})");
  EXPECT_TRUE(update_source(cool, event(EventCode::Share, "a", 0), 0));
  EXPECT_FALSE(update_source(cool, event(EventCode::Share, "a", 9'000), 0));
  // The wait runs from the last event that counted, at 0 ms. Had the refused one at 9000 ms
  // restarted it, this event only 2 s later would be refused too.
  EXPECT_TRUE(update_source(cool, event(EventCode::Share, "a", 11'000), 0));
  EXPECT_TRUE(update_source(cool, event(EventCode::Share, "", 11'000), 0));  // no user, no cooldown
  EXPECT_EQ(source_view(cool, 0)["value"], 3);
}

TEST(SourceState, LastMergesLikesAndGrowsStreaks) {
  SourceState likes = source(R"({"op":"last","on":"like","n":5})");
  update_source(likes, like("u", 3, 0, 0), 0);
  // Twenty seconds after the first like of the same user, the new ones join its item: 3 plus 4
  // gives 7.
  update_source(likes, like("u", 4, 0, 20'000), 0);
  ASSERT_EQ(source_view(likes, 0)["items"].size(), 1U);
  EXPECT_EQ(source_view(likes, 0)["items"][0]["count"], 7);
  // Forty seconds after the previous like the item is no longer extended, and a second one is
  // started.
  update_source(likes, like("u", 1, 0, 60'000), 0);
  EXPECT_EQ(source_view(likes, 0)["items"].size(), 2U);

  SourceState gifts = source(R"({"op":"last","on":["gift","subscribe"],"n":2})");
  update_source(gifts, gift("u", 1, "s1", false), 0);
  update_source(gifts, gift("u", 1, "s1", false), 0);
  json::Value items = source_view(gifts, 0)["items"];
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0]["gift"]["ended"], false);
  // The closing event of the streak still updates the same item, which ends with count 3, 3
  // diamonds and its first id, 1.
  update_source(gifts, gift("u", 1, "s1", true), 0);
  items = source_view(gifts, 0)["items"];
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0], json::Value::parse(R"({"at_ms":0,"count":3,"gift":{"diamonds":3,"ended":true,
      "gift_id":"5655","image_url":"","name":""},"id":1,"type":"gift","user":{"avatar_url":"https://a/u",
      "nickname":"Nick u","unique_id":"@u","user_id":"u"}})"));
  OpEvent sub = event(EventCode::Subscribe, "v");
  sub.months = 3;
  update_source(gifts, sub, 0);
  update_source(gifts, gift("w", 2), 0);
  items = source_view(gifts, 0)["items"];
  ASSERT_EQ(items.size(), 2U);
  // The newest item comes first. The subscription took id 2 and this gift id 3, and with n at 2
  // the finished streak has dropped out.
  EXPECT_EQ(items[0]["id"], 3);
  EXPECT_EQ(items[1]["months"], 3);
  reset_source(gifts);
  update_source(gifts, gift("w", 2), 0);
  EXPECT_EQ(source_view(gifts, 0)["items"][0]["id"], 4);  // ids are never reused
}

// Each condition of the filter applies to the event type that has the value. The comment passes
// without any diamonds and the gift passes without any text.
TEST(SourceState, FilterAndGaugeAndUnique) {
  SourceState filtered = source(R"({"op":"sum","on":["gift","comment"],
      "where":{"gift_ids":["5655"],"min_diamonds":5,"text_any":["hola"]}})");
  EXPECT_FALSE(update_source(filtered, gift("u", 4), 0));
  EXPECT_TRUE(update_source(filtered, gift("u", 5), 0));
  EXPECT_TRUE(update_source(filtered, comment("u", "hola a todos"), 0));
  EXPECT_FALSE(update_source(filtered, comment("u", "adios"), 0));

  SourceState gauge = source(R"({"op":"gauge"})");
  for (std::int64_t i = 0; i < 100; ++i) {
    OpEvent v = event(EventCode::Viewers, "", i);
    v.viewers = static_cast<std::uint64_t>(100 - i);
    if (i == 0) v.total_unique = 7;
    update_source(gauge, v, 0);
  }
  const json::Value view = source_view(gauge, 0);
  EXPECT_EQ(view["series"].size(), kMaxGaugePoints);
  // Each point is a time and a viewer count. The first one left is that of i = 10, so the ten
  // oldest of the 100 points were dropped.
  EXPECT_EQ(view["series"][0], json::Value::parse("[10,90]"));
  EXPECT_EQ(view["current"], 1);
  // The peak of 100 came with the first point, which is gone from the series, so the maximum is
  // kept apart from it. The unique count of 7 likewise outlasts the later events that carry none.
  EXPECT_EQ(view["max"], 100);
  EXPECT_EQ(view["unique"], 7);

  SourceState unique = source(R"({"op":"unique","on":"join"})");
  EXPECT_TRUE(update_source(unique, event(EventCode::Join, "a"), 0));
  EXPECT_FALSE(update_source(unique, event(EventCode::Join, "a"), 0));
  EXPECT_FALSE(update_source(unique, event(EventCode::Join, ""), 0));
  EXPECT_EQ(source_view(unique, 0)["value"], 1);
}

TEST(SourceState, BoundsHoldAtTheLimits) {
  SourceState board = source(R"({"op":"board","on":"gift","value":"gift.diamonds_total","top":1})");
  SourceState once = source(R"({"op":"sum","on":"gift","per_user":"once","cooldown_s":1})");
  SourceState tally = source(R"({"op":"tally","on":"comment","options":["a","b"]})");
  for (std::size_t i = 0; i < kMaxSourceUsers + 10; ++i) {
    const std::string id = std::to_string(i);
    // User "0" gets 1000 diamonds and the others between 1 and 7, so there is a clear leader among
    // the oldest entries when the board has to make room.
    update_source(board, gift(id, i == 0 ? 1000 : 1 + i % 7), 0);
    OpEvent e = gift(id, 1);
    e.at_ms = static_cast<std::int64_t>(i);
    update_source(once, e, 0);
    update_source(tally, comment(id, "1"), 0);
  }
  const auto& b = std::get<state::Board>(board.op);
  EXPECT_EQ(b.entries.size(), kMaxSourceUsers);
  // Entries and ranking describe the same people, so an eviction has to remove the person from
  // both.
  EXPECT_EQ(b.ranking.size(), kMaxSourceUsers);
  EXPECT_EQ(source_view(board, 0)["top"][0]["user_id"], "0");  // the leader is never the one evicted
  EXPECT_EQ(once.once.size(), kMaxSourceUsers);
  EXPECT_LE(once.cooldown.size(), kMaxSourceUsers);
  EXPECT_EQ(source_view(tally, 0)["voters"], kMaxSourceUsers);
  // Past the once set's bound, a new user counts on every event.
  const std::uint64_t before = source_view(once, 0)["value"];
  // The two times are 1000 s apart, well over the cooldown of 1 s, so only the full once set
  // explains why both events count.
  OpEvent late = gift("late", 1);
  late.at_ms = 1'000'000;
  update_source(once, late, 0);
  late.at_ms = 2'000'000;
  update_source(once, late, 0);
  EXPECT_EQ(source_view(once, 0)["value"], before + 2);

  SourceState streaks = source(R"({"op":"last","on":"gift","n":1})");
  // Every gift opens a streak that never ends. The list shows one item, but the record of open
  // streaks would grow with each id if it had no bound of its own.
  for (std::size_t i = 0; i < kMaxStreaks + 5; ++i) update_source(streaks, gift("u", 1, std::string("s").append(std::to_string(i)), false), 0);
  EXPECT_LE(std::get<state::Last>(streaks.op).streaks.size(), kMaxStreaks);
}

}  // namespace
}  // namespace source_state_test
}  // namespace qv::local_api
