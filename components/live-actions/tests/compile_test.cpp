// Tests of the strict and the lenient compiler, issue paths and the shadow rules of cooling rules.
#include "qv/live_actions/compile.hpp"

#include <gtest/gtest.h>

#include "profile_fixture.hpp"

namespace qv::live_actions {
namespace compile_test {
namespace {

using testing::json_of;
using testing::profile_json;
using testing::profile_of;
using testing::rule_json;

// A step that compiles without issues, for tests in which the action itself does not matter.
const std::string kWait = R"({"action_key": "wait", "params": {"ms": 10}})";

// A failed compile is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The caller then goes on with an empty profile, where a later rules.at() throws.
CompiledProfile compiled(std::string_view document) {
  auto out = compile_profile(profile_of(document));
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : CompiledProfile{};
}

// Joins path and code into one string per issue, so a single vector comparison checks the number
// of issues, their order and both parts. The params are left out and need a check of their own.
std::vector<std::string> paths(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  for (const Issue& issue : issues) out.push_back(issue.path + " " + std::string(issue.code));
  return out;
}

// Keeps the order of the configuration's rule list, which a lookup in profile.rules would not
// show.
std::vector<std::string> config_ids(const CompiledProfile& profile) {
  std::vector<std::string> out;
  for (const Rule& rule : profile.config.rules) out.push_back(rule.rule_id);
  return out;
}

// The wait of 70000 ms is out of range, which costs the profile that one rule and not the whole
// compile. The invalid rule keeps its own enabled flag and its position in the document.
TEST(CompileProfile, RuleIssueDisablesOnlyThatRule) {
  const auto profile = compiled(profile_json(
      rule_json("bad", R"({"action_key": "wait", "params": {"ms": 70000}})", R"("enabled": false)") + ", " +
          rule_json("good", kWait) + ", " + rule_json("off", kWait, R"("enabled": false)"),
      R"("profile_id": "p-1", "profile_version": 7)"));
  ASSERT_EQ(profile.invalid_rules.size(), 1U);
  const InvalidRule& invalid = profile.invalid_rules[0];
  EXPECT_EQ(invalid.rule_id, "bad");
  EXPECT_FALSE(invalid.enabled);
  EXPECT_EQ(invalid.index, 0U);
  EXPECT_EQ(paths(invalid.issues), std::vector<std::string>{"/rules/0/actions/0/params/ms out_of_range"});
  EXPECT_FALSE(profile.rules.contains("bad"));
  EXPECT_TRUE(profile.rules.contains("good"));
  EXPECT_TRUE(profile.rules.contains("off"));
  // A rule that is switched off but valid is still compiled and stays in the configuration; "bad"
  // is missing from both.
  EXPECT_EQ(config_ids(profile), (std::vector<std::string>{"good", "off"}));
  EXPECT_EQ(profile.config.schema, "config/v1");
  EXPECT_EQ(profile.config.game_id, "p-1");
  EXPECT_EQ(profile.config.config_version, 7);
}

// A blank name is an issue of the profile itself, so the result is an error. The rule issue, which
// alone would have disabled one rule, is then listed in the same error, after the profile's own.
TEST(CompileProfile, ProfileIssueRejectsWithEveryIssue) {
  const auto result = compile_profile(profile_of(profile_json(
      rule_json("r", R"({"action_key": "wait", "params": {"ms": 70000}})"), R"("name": "  ")")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(paths(result.error()),
            (std::vector<std::string>{"/name name_length", "/rules/0/actions/0/params/ms out_of_range"}));
}

// Steps are grouped into stages by their start value. Step 1 says with_previous and joins step 0,
// while step 2 has no start and opens a new stage, which gives {0, 1} and {2}. The cooldown of 9
// seconds is stored as 9000 ms.
TEST(CompileProfile, StagesLabelsAndRepetition) {
  const auto profile = compiled(profile_json(rule_json(
      "r",
      R"({"action_key": "wait", "params": {"ms": 1}},)"
      R"({"action_key": "wait", "params": {"ms": 2, "start": "with_previous"}},)"
      R"({"action_key": "wait", "params": {"ms": 3}})",
      R"("trigger": {"type": "any_gift", "min_count": 1, "min_diamonds": 0}, "repeat": {"mode": "once", "max": 4},)"
      R"( "cooldown_user_seconds": 9, "audience": ["subscriber"])")));
  const CompiledRule& rule = *profile.rules.at("r");
  EXPECT_EQ(rule.groups, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
  ASSERT_EQ(rule.labels.size(), 3U);
  EXPECT_EQ(rule.labels[1], (StepLabel{StepKind::Wait, "Esperar 2 ms"}));
  EXPECT_EQ(rule.repeat_basis, RepeatBasis::GiftUnits);
  EXPECT_EQ(rule.repeat_mode, RepeatMode::Once);
  EXPECT_EQ(rule.repeat_max, 4U);
  EXPECT_EQ(rule.user_cooldown_ms, 9000U);
  EXPECT_EQ(rule.audience, std::vector<AudienceRole>{AudienceRole::Subscriber});

  // A first step marked with_previous has nothing to join, so it opens the first stage itself, and
  // the plain wait after it gets a second one. The likes trigger also changes what repetition is
  // counted in, from gift units to like steps.
  const auto first_with = compiled(profile_json(rule_json(
      "r", R"({"action_key": "wait", "params": {"ms": 1, "start": "with_previous"}}, )" + kWait,
      R"("trigger": {"type": "likes_every_n", "n": 5})")));
  EXPECT_EQ(first_with.rules.at("r")->groups, (std::vector<std::vector<std::size_t>>{{0}, {1}}));
  EXPECT_EQ(first_with.rules.at("r")->repeat_basis, RepeatBasis::LikeSteps);
}

TEST(CompileProfile, SoundsAndPhrasesArePreloadedOnce) {
  // The spaces around the path are deliberate input: the expected preload holds the trimmed
  // "/s/a.wav".
  const auto sound = [](int volume) {
    return R"({"action_key": "sound.play", "params": {"file": " /s/a.wav ", "volume": )" + std::to_string(volume) +
           "}}";
  };
  // An empty preset leaves preset_id out of the step, so that the voice preset of the profile
  // applies.
  const auto say = [](std::string_view text, std::string_view preset) {
    std::string params = R"("text": ")" + std::string(text) + R"(")";
    if (!preset.empty()) params += R"(, "preset_id": ")" + std::string(preset) + R"(")";
    return R"({"action_key": "tts.say", "params": {)" + params + "}}";
  };
  const auto profile = compiled(profile_json(
      rule_json("a", sound(80) + ", " + sound(80) + ", " + say("Hola {nombre}", "") + ", " + say("Gracias", "")) +
          ", " + rule_json("b", sound(50) + ", " + say("Gracias", "") + ", " + say("Gracias", "es-2")),
      R"("voice": {"preset_id": "es-1"})"));
  // A sound is identified by path and volume together. Volume 80 occurs twice and gives one entry
  // at 0.8, while volume 50 of the same file gives a second entry at 0.5.
  EXPECT_EQ(profile.sounds, (std::vector<SoundPreload>{{"/s/a.wav", 0.8F}, {"/s/a.wav", 0.5F}}));
  // "Gracias" appears in both rules with the profile's preset es-1 and is prepared once; the
  // explicit es-2 makes it a different phrase. The greeting is absent because its text depends on
  // who triggers the rule.
  EXPECT_EQ(profile.phrases, (std::vector<PreparedPhrase>{{"Gracias", "es-1"}, {"Gracias", "es-2"}}));
  const CompiledStep& hola = profile.rules.at("a")->steps.at(2);
  // The variable {nombre} is rewritten to {{nickname}} during compilation, and the label is built
  // from the rewritten text.
  EXPECT_EQ(std::get<SaySpec>(hola.action_spec.kind).text, "Hola {{nickname}}");
  EXPECT_TRUE(hola.has_variables);
  EXPECT_EQ(profile.rules.at("a")->labels.at(2).text, "Decir «Hola {{nickname}}»");
  // The configuration the matcher runs carries the normalised text as well.
  EXPECT_EQ(*profile.config.rules.at(0).actions.at(2).params.at("text").text(), "Hola {{nickname}}");
}

// A key press or a fixed text can be turned into an input plan at compile time. Text with a
// variable has no final content until an event arrives, so its plan stays null and has_variables
// tells the two cases apart.
TEST(CompileProfile, InputPlansAreReadyUnlessTheTextHasVariables) {
  const auto profile = compiled(profile_json(
      rule_json("r", R"({"action_key": "keys.press", "params": {"keys": "ctrl+f5"}},)"
                     R"({"action_key": "text.type", "params": {"text": "gg {nombre}"}},)"
                     R"({"action_key": "text.type", "params": {"text": "gg"}})"),
      R"("input": {"target": {"kind": "title", "value": "  Juego  "}})"));
  const CompiledRule& rule = *profile.rules.at("r");
  EXPECT_NE(rule.steps[0].plan, nullptr);
  EXPECT_EQ(rule.steps[1].plan, nullptr);
  EXPECT_TRUE(rule.steps[1].has_variables);
  EXPECT_NE(rule.steps[2].plan, nullptr);
  // The target's value is trimmed as well, from "  Juego  " to "Juego".
  EXPECT_EQ(profile.target, (TargetApp{TargetKind::Title, "Juego"}));
  EXPECT_EQ(rule.labels[0].text, "CTRL+F5");
}

TEST(CompileLenient, UnreadableRuleKeepsTheOthersAndTheirIndices) {
  // Valid JSON that cannot be read as a rule because trigger is missing. Its rule_id and enabled
  // are still present, which the checks on the second rule rely on.
  const std::string unreadable = R"({"rule_id": "second", "name": "R", "enabled": false, "priority": 1,)"
                                 R"( "cooldown_seconds": 0, "actions": []})";
  const auto document = json_of(profile_json(rule_json("first", kWait) + ", " + unreadable + ", " +
                                             rule_json("third", R"({"action_key": "wait", "params": {"ms": -1}})") +
                                             ", " + rule_json("fourth", kWait)));
  const auto result = compile_lenient(document);
  ASSERT_TRUE(result.has_value());
  // Two of the four rules survive, in document order: one was lost while reading, the other while
  // compiling.
  EXPECT_EQ(config_ids(*result), (std::vector<std::string>{"first", "fourth"}));
  ASSERT_EQ(result->invalid_rules.size(), 2U);

  const InvalidRule& second = result->invalid_rules[0];
  EXPECT_EQ(second.index, 1U);
  // The id and the enabled flag are recovered from the raw element although reading it as a rule
  // failed, so the problem can still be tied to a known rule.
  EXPECT_EQ(second.rule_id, "second");
  EXPECT_FALSE(second.enabled);
  ASSERT_EQ(second.issues.size(), 1U);
  EXPECT_EQ(second.issues[0].path, "/rules/1");
  EXPECT_EQ(second.issues[0].code, "invalid_type");
  EXPECT_EQ(json::to_text(second.issues[0].params), R"({"message":"missing field `trigger`"})");

  const InvalidRule& third = result->invalid_rules[1];
  // "third" is the second of the readable rules but the third element of the document. Its index
  // and its issue path must both use the document position, 2, and not 1.
  EXPECT_EQ(third.index, 2U);
  EXPECT_EQ(third.rule_id, "third");
  EXPECT_EQ(paths(third.issues), std::vector<std::string>{"/rules/2/actions/0/params/ms out_of_range"});

  // The raw JSON is kept for the element that could not be read. The out-of-range rule is not in
  // this list, since it was read successfully.
  ASSERT_EQ(result->unreadable_rules.size(), 1U);
  EXPECT_EQ(result->unreadable_rules[0].index, 1U);
  EXPECT_EQ(result->unreadable_rules[0].value, document["rules"][1]);
}

// The string at position 0 is no rule, so the real rule is the first readable one and yet has to
// be reported under /rules/1. The wrong schema turns the outcome into a rejection, which does not
// list the unreadable string.
TEST(CompileLenient, RejectionPathsPointIntoTheDocument) {
  const auto result = compile_lenient(json_of(profile_json(
      R"("not a rule", )" + rule_json("r", R"({"action_key": "wait", "params": {"ms": 70000}})"),
      R"("schema": "other")")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(paths(result.error()),
            (std::vector<std::string>{"/schema invalid_schema", "/rules/1/actions/0/params/ms out_of_range"}));
}

TEST(CompileLenient, UnreadableDocumentKeepsTheReadersMessage) {
  struct Case {
    const char* document;
    const char* message;
  };
  // These faults lie outside the individual rules, so there is no single rule to set aside and the
  // whole document is refused.
  const Case cases[] = {
      {R"(["live-profile/v1"])", "invalid type: sequence, expected struct LiveProfile"},
      {R"({"schema": "live-profile/v1", "rules": []})", "missing field `name`"},
      {R"({"schema": "live-profile/v1", "name": "P", "rules": {}})", "invalid type: map, expected a sequence"},
      {R"({"schema": "live-profile/v1", "name": "P", "rules": [], "input": {"enabled": 1}})",
       "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    const auto result = compile_lenient(json_of(c.document));
    ASSERT_FALSE(result.has_value()) << c.document;
    ASSERT_EQ(result.error().size(), 1U);
    const Issue& issue = result.error()[0];
    // The path stays empty even for the fault inside input; the reader's message is what tells the
    // cases apart.
    EXPECT_EQ(issue.path, "");
    EXPECT_EQ(issue.code, "invalid_type");
    EXPECT_EQ(issue.params, (json::Value{{"message", c.message}})) << c.document;
  }
}

// With no object to look into, the invalid rule falls back to an empty id and counts as enabled.
// The readable rule beside it is kept.
TEST(CompileLenient, UnreadableElementThatIsNoObject) {
  const auto result = compile_lenient(json_of(profile_json(R"(7, )" + rule_json("r", kWait))));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->invalid_rules.size(), 1U);
  EXPECT_EQ(result->invalid_rules[0].rule_id, "");
  EXPECT_TRUE(result->invalid_rules[0].enabled);
  EXPECT_EQ(json::to_text(result->invalid_rules[0].issues[0].params),
            R"({"message":"invalid type: integer `7`, expected struct LocalRule"})");
  EXPECT_TRUE(result->rules.contains("r"));
}

// The index is the number straight after "/rules/". A leading plus is accepted, while a minus, a
// missing number, letters and a number too large for the index type give no index.
TEST(IssuePaths, RuleIndexAndRemapping) {
  struct Case {
    const char* path;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"/rules/3", 3},     {"/rules/+4/actions/0", 4}, {"/rules/", std::nullopt}, {"/rules/+", std::nullopt},
      {"/rules/a/x", std::nullopt}, {"/rules/-1", std::nullopt}, {"/rulesx/1", std::nullopt},
      {"/name", std::nullopt},      {"", std::nullopt},          {"/rules/99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rule_index_of_path(c.path), c.index) << c.path;

  // Position i in the map holds the document index of readable rule i, so readable rules 0, 1 and
  // 2 come from elements 0, 2 and 5.
  const std::vector<std::size_t> map = {0, 2, 5};
  EXPECT_EQ(remap_issue_path("/rules/1/actions/0/params/ms", map), "/rules/2/actions/0/params/ms");
  // The plus sign is not carried over: +2 is read as 2, looked up as 5 and written back as a plain
  // number.
  EXPECT_EQ(remap_issue_path("/rules/+2", map), "/rules/5");
  // Index 3 is past the end of the three-entry map, so the path is returned unchanged, as is a
  // path outside the rules.
  EXPECT_EQ(remap_issue_path("/rules/3/name", map), "/rules/3/name");
  EXPECT_EQ(remap_issue_path("/schema", map), "/schema");
}

TEST(CoolingShadowRules, OnlyEnabledRulesStillInTheirCooldown) {
  const auto rule = [](std::string id, bool enabled, std::uint32_t cooldown_seconds) {
    Rule r;
    r.rule_id = std::move(id);
    r.name = "Nombre";
    r.enabled = enabled;
    r.priority = 7;
    r.cooldown_seconds = cooldown_seconds;
    r.trigger = Trigger{GiftTrigger{"5655", 1, 0}};
    r.actions = {Action{"wait", {}}};
    return r;
  };
  const std::int64_t now_ms = 1'000'000;
  // One rule for each reason to be left out. With a cooldown of 30 s, "fresh" fired 10 s ago and
  // is still cooling, "old" fired 31 s ago and is done. "none" has no cooldown, "off" is disabled
  // and "never" has no recorded firing.
  const std::vector<Rule> rules = {rule("fresh", true, 30), rule("old", true, 30), rule("none", true, 0),
                                   rule("off", false, 30), rule("never", true, 30)};
  const RuleCooldowns fired = {{"fresh", now_ms - 10'000}, {"old", now_ms - 31'000}, {"none", now_ms - 1},
                               {"off", now_ms - 1}};
  const auto shadows = cooling_shadow_rules(rules, fired, now_ms);
  ASSERT_EQ(shadows.size(), 1U);
  const Rule& shadow = shadows[0];
  EXPECT_EQ(shadow.rule_id, "fresh");
  // The shadow keeps id, trigger and priority, so it matches the same events at the same rank.
  // Name and cooldown are cleared, and a single empty action stands in for the real ones.
  EXPECT_EQ(shadow.name, "");
  EXPECT_TRUE(shadow.enabled);
  EXPECT_EQ(shadow.cooldown_seconds, 0U);
  EXPECT_EQ(shadow.priority, 7);
  EXPECT_EQ(shadow.trigger, rules[0].trigger);
  EXPECT_EQ(shadow.actions, std::vector<Action>{Action{}});
  // A last firing far in the future must not wrap around.
  EXPECT_EQ(cooling_shadow_rules(rules, {{"fresh", INT64_MAX}}, INT64_MIN + 5).size(), 1U);
}

}  // namespace
}  // namespace compile_test
}  // namespace qv::live_actions
