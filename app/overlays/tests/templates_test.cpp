// Tests of source templates: each template object, what is dropped, and the sources of the
// built-in kinds resolved against their effective parameters.
#include "overlays/templates.hpp"

#include <gtest/gtest.h>

#include "builtin_fixture.hpp"
#include "overlays/effective_params.hpp"
#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace templates_test {
namespace {

using testing::builtin_kind;

// Compares as compact JSON text, in which keys come out sorted, so the expected strings need
// alphabetical keys whatever order the template used.
std::string resolved(std::string_view template_text, const ParamMap& params) {
  return json::to_text(resolve_templates(json::Value::parse(template_text), params));
}

// The kind's sources resolved against the effective parameters of `stored`, as JSON text.
std::string sources_of(std::string_view kind_id, const ParamMap& stored) {
  const Kind& kind = builtin_kind(kind_id);
  const EffectiveParams effective = effective_params(kind, stored);
  // A stored value that effective_params complains about fails the test here, so a mistyped
  // parameter is not taken for a result of the templates.
  EXPECT_TRUE(effective.problems.empty()) << kind_id;
  const SourceMap sources = resolve_sources(kind.sources, effective.params);
  // Starts as an object so that a kind with no sources left prints {} and not null.
  json::Value out = json::Value::object();
  for (const auto& [name, source] : sources) out[name] = source;
  return json::to_text(out);
}

// A "$cfg" with a string name is replaced by that parameter, or by null when it is missing, and it
// wins over a "$case" in the same object. With a name that is not a string it does not count:
// {"$cfg": 5, "x": ...} is a plain object whose members are resolved, and {"$cfg": 1, "$case":
// "b", ...} is read as a "$case". A parameter's value is inserted as it is, so "tpl" yields its
// own {"$cfg":"d"} and not 60.
TEST(ResolveTemplates, TemplateObjects) {
  // The values come in near pairs that must be told apart: 60 and 60.0, the text "true" and the
  // boolean, the text "0" and the number 0, null and a name that is absent.
  const ParamMap params{{"d", 60},        {"f", 60.0},       {"t", "true"},     {"b", true},
                        {"zero", 0},      {"zerof", 0.0},    {"empty", ""},     {"no", false},
                        {"nul", nullptr}, {"list", json::Value::array()}, {"obj", json::Value::object()},
                        {"one", "0"},     {"tpl", json::Value::parse(R"({"$cfg": "d"})")}};
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // A "$case" selects by text: a string stands for itself and other values for their JSON text, so
  // 60 matches "60", 60.0 matches only "60.0", and both null and a missing name match "null". The
  // chosen branch is resolved in turn, and one that gives null does not fall back to "default".
  // For "$when", false, 0, 0.0, "", null and a missing name are off, while "0", [] and {} are on.
  const Case cases[] = {
      {R"({"$cfg": "d"})", "60"},
      {R"({"$cfg": "missing"})", "null"},
      {R"({"$cfg": "tpl"})", R"({"$cfg":"d"})"},
      {R"({"$cfg": 5, "x": {"$cfg": "d"}})", R"({"$cfg":5,"x":60})"},
      {R"({"$cfg": "d", "$case": "b", "cases": {"true": 1}})", "60"},
      {R"({"$cfg": 1, "$case": "b", "cases": {"true": 1}})", "1"},
      {R"({"$case": "b", "cases": {"true": "yes"}})", R"("yes")"},
      {R"({"$case": "t", "cases": {"true": "yes"}})", R"("yes")"},
      {R"({"$case": "d", "cases": {"60": "sixty"}})", R"("sixty")"},
      {R"({"$case": "f", "cases": {"60": "sixty"}})", "null"},
      {R"({"$case": "f", "cases": {"60.0": "sixty"}})", R"("sixty")"},
      {R"({"$case": "missing", "cases": {"null": "none"}})", R"("none")"},
      {R"({"$case": "nul", "cases": {"null": "none"}})", R"("none")"},
      {R"({"$case": "list", "cases": {"[]": "list"}})", R"("list")"},
      {R"({"$case": "d", "cases": {"1": 1}, "default": {"$cfg": "d"}})", "60"},
      {R"({"$case": "d", "cases": [], "default": "fallback"})", R"("fallback")"},
      {R"({"$case": "d", "cases": {"60": {"$cfg": "missing"}}, "default": "unused"})", "null"},
      {R"({"$when": "b", "then": "on"})", R"("on")"},
      {R"({"$when": "zero", "then": "on"})", "null"},
      {R"({"$when": "zerof", "then": "on"})", "null"},
      {R"({"$when": "empty", "then": "on"})", "null"},
      {R"({"$when": "no", "then": "on"})", "null"},
      {R"({"$when": "nul", "then": "on"})", "null"},
      {R"({"$when": "missing", "then": "on"})", "null"},
      {R"({"$when": "one", "then": "on"})", R"("on")"},
      {R"({"$when": "list", "then": "on"})", R"("on")"},
      {R"({"$when": "obj", "then": "on"})", R"("on")"},
      {R"({"$when": "d"})", "null"},
      {R"([1, {"$cfg": "missing"}, null, {"$when": "b", "then": 2}])", "[1,2]"},
      {R"({"a": null, "b": {"$cfg": "missing"}, "c": [], "d": {}})", R"({"c":[],"d":{}})"},
      {R"("text")", R"("text")"},
      {"null", "null"},
  };
  // The last cases show the clean-up: nulls vanish from arrays and objects, so [1, missing, null,
  // 2] becomes [1,2], but empty arrays and objects stay.
  for (const Case& c : cases) EXPECT_EQ(resolved(c.in, params), c.out) << c.in;
}

// Three sources fail for not being objects. "empty" resolves to {} once its null member is
// dropped, and "gone" to null as it has neither a matching case nor a default. Only "kept" is
// left.
TEST(ResolveSources, KeepsOnlyNonEmptyObjects) {
  SourceMap sources;
  sources["text"] = "board";
  sources["number"] = 3;
  sources["list"] = json::Value::parse(R"([{"op": "sum"}])");
  sources["empty"] = json::Value::parse(R"({"x": {"$cfg": "missing"}})");
  sources["gone"] = json::Value::parse(R"({"$case": "missing", "cases": {}})");
  sources["kept"] = json::Value::parse(R"({"op": "gauge", "on": {"$cfg": "on"}})");
  // The parameter is an array and goes in whole, giving "on":["viewers"] and not a nested list.
  const SourceMap out = resolve_sources(sources, {{"on", json::Value::parse(R"(["viewers"])")}});
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(json::to_text(out.at("kept")), R"({"on":["viewers"],"op":"gauge"})");
}

// `timed` decides the op of `poll`: a timer whose initial_s is the stored duration of 60, or a
// gate with no time at all.
TEST(ResolveSources, BuiltInChatPollFollowsTimed) {
  EXPECT_EQ(sources_of("chat_poll", {{"timed", true}, {"duration", 60}}),
            R"({"poll":{"initial_s":60,"op":"timer"},)"
            R"("votes":{"change_vote":true,"match":"index_or_text","on":["comment"],"op":"tally",)"
            R"("options":["Minecraft","Roblox","Fortnite"],"scope":"round","when":"poll"}})");
  EXPECT_EQ(json::to_text(json::Value::parse(sources_of("chat_poll", {{"timed", false}}))["poll"]), R"({"op":"gate"})");

  // A package whose controls lack `timed`: the selector is "null" and `poll` is left out.
  Kind without_timed = builtin_kind("chat_poll");
  // Works on a copy of the kind, so the shared built-in stays whole for the other tests.
  std::erase_if(without_timed.controls.config, [](const Field& field) { return field.key == "timed"; });
  const SourceMap sources =
      resolve_sources(without_timed.sources, effective_params(without_timed, {}).params);
  EXPECT_EQ(sources.count("poll"), 0U);
  // Sources are dropped one by one: `votes` stays, although the text above shows it refers to
  // `poll` in "when".
  EXPECT_EQ(sources.count("votes"), 1U);
}

// An event whose flag is off leaves the `on` list, so with gifts alone it is ["gift"].
TEST(ResolveSources, BuiltInActivityFeedEventFlags) {
  EXPECT_EQ(sources_of("activity_feed", {{"gifts", true}, {"follows", false}, {"shares", false}, {"subs", false},
                                         {"likes", false}, {"joins", false}}),
            R"({"feed":{"n":10,"on":["gift"],"op":"last","where":{"min_diamonds":1}}})");
  // With every flag off the list is empty but still present, so the feed keeps its other members
  // and is not dropped.
  EXPECT_EQ(sources_of("activity_feed", {{"gifts", false}, {"follows", false}, {"shares", false}, {"subs", false},
                                         {"likes", false}, {"joins", false}}),
            R"({"feed":{"n":10,"on":[],"op":"last","where":{"min_diamonds":1}}})");
}

// Stored values reach the sources next to the kind's own defaults: max_s is the given 600, while
// initial_s is 300 without being stored. Auction mode adds the `bids` board, tied to the clock
// through "when", and empties the clock's `add` list.
TEST(ResolveSources, BuiltInTimerModes) {
  EXPECT_EQ(sources_of("timer", {{"mode", "timer"}, {"max_s", 600}}),
            R"({"clock":{"add":[{"on":"gift","per":"diamond","seconds":0},)"
            R"({"on":"follow","per":"event","seconds":0},{"every":100,"on":"like","per":"unit","seconds":0}],)"
            R"("initial_s":300,"max_s":600,"op":"timer"}})");
  // Turning `snipe` off removes the key from the clock altogether.
  EXPECT_EQ(sources_of("timer", {{"mode", "auction"}, {"snipe", false}}),
            R"({"bids":{"on":["gift"],"op":"board","scope":"round","top":10,"value":"gift.diamonds_total",)"
            R"("when":"clock","where":{"min_diamonds":1}},)"
            R"("clock":{"add":[],"initial_s":300,"max_s":0,"op":"timer","where":{"min_diamonds":1}}})");
  // With `snipe` not stored the block is present, so the default is on.
  EXPECT_EQ(json::to_text(json::Value::parse(sources_of("timer", {{"mode", "auction"}}))["clock"]["snipe"]),
            R"({"add_s":15,"last_s":10,"on":["gift"]})");
}

TEST(ResolveSources, BuiltInGoalBarAndTeamBattle) {
  // A copy again, since a field is erased from it.
  Kind goal = builtin_kind("goal_bar");
  // `gift` absent from the effective map: the list of gift ids becomes empty.
  std::erase_if(goal.controls.config, [](const Field& field) { return field.key == "gift"; });
  const SourceMap gift_sources = resolve_sources(goal.sources, effective_params(goal, {{"metric", "gift"}}).params);
  // The empty list stays inside "where", so the source still asks for gifts by id and does not
  // turn into a sum over all gifts.
  EXPECT_EQ(json::to_text(gift_sources.at("total")),
            R"({"on":["gift"],"op":"sum","per_user":"all","scope":"live","value":"gift.count","where":{"gift_ids":[]}})");
  // `from` set to "now" gives the scope "round", where the two other results, which do not store
  // it, have "live". Likes also carry no "where".
  EXPECT_EQ(sources_of("goal_bar", {{"metric", "likes"}, {"from", "now"}}),
            R"({"total":{"on":["like"],"op":"sum","per_user":"all","scope":"round","value":"like.count"}})");
  // Follows count one per user and only once, while likes add up "like.count" over all events.
  EXPECT_EQ(sources_of("goal_bar", {{"metric", "follows"}}),
            R"({"total":{"on":["follow"],"op":"sum","per_user":"once","scope":"live","value":"one"}})");

  // In chat mode a team is chosen by comment text, and the same words filter both its sum and its
  // top board: "rojo" or "1" for a, "azul" or "2" for b. Without a time limit `fight` is a gate.
  const std::string chat = sources_of("team_battle", {{"mode", "chat"}, {"timed", false}});
  EXPECT_EQ(chat,
            R"({"a":{"cooldown_s":5,"on":["comment"],"op":"sum","scope":"round","value":"one","when":"fight",)"
            R"("where":{"text_any":["rojo","1"]}},)"
            R"("b":{"cooldown_s":5,"on":["comment"],"op":"sum","scope":"round","value":"one","when":"fight",)"
            R"("where":{"text_any":["azul","2"]}},)"
            R"("fight":{"op":"gate"},)"
            R"("top_a":{"cooldown_s":5,"on":["comment"],"op":"board","scope":"round","top":3,"value":"one",)"
            R"("when":"fight","where":{"text_any":["rojo","1"]}},)"
            R"("top_b":{"cooldown_s":5,"on":["comment"],"op":"board","scope":"round","top":3,"value":"one",)"
            R"("when":"fight","where":{"text_any":["azul","2"]}}})");
  // With nothing stored the defaults apply: teams are told apart by gift id, the value is
  // diamonds, and `fight` is a timer of 180 seconds.
  const json::Value gifts = json::Value::parse(sources_of("team_battle", {}));
  EXPECT_EQ(json::to_text(gifts["a"]),
            R"({"on":["gift"],"op":"sum","scope":"round","value":"gift.diamonds_total","when":"fight",)"
            R"("where":{"gift_ids":["5655"]}})");
  EXPECT_EQ(json::to_text(gifts["fight"]), R"({"initial_s":180,"op":"timer"})");
}

}  // namespace
}  // namespace templates_test
}  // namespace qv::app::overlays
