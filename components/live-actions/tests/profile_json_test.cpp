// Tests of the live-profile reader (accepted forms, defaults, exact error texts), the writer's
// normalisation and action_text_param.
#include "qv/live_actions/profile_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qv/json/json.hpp"

namespace qv::live_actions {
namespace profile_json_test {
namespace {

// Checks the profile reader by feeding it JSON and comparing either what it read or its exact
// error text, then the writer by comparing its output and reading that back. The helpers nest:
// rule_with builds one rule, profile_with_rule puts it into a document, profile_with adds
// top-level members instead, and parse turns the text into a JSON value before the reader sees it.
// The pieces are joined as plain text, so an argument must already be valid JSON. Error messages
// are compared whole, so rewording one in the reader fails a case here.
json::Value parse(std::string_view text) {
  auto value = json::read_text<json::Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  // Text that is not JSON marks the test failed but still returns a default value, so the reader's
  // complaint about that value may follow as a second failure.
  return value ? *value : json::Value();
}

// A minimal readable rule with one member replaced or added: `member` is "key": value text.
std::string rule_with(std::string_view member) {
  std::string rule =
      R"({"rule_id": "r1", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
      R"( "trigger": {"type": "follow"}, "actions": [])";
  // The member goes after the defaults, so one with a default's key repeats it and wins:
  // "priority": 256 follows "priority": 5 and 256 is read. An empty member must add no comma, or
  // the text would no longer be JSON.
  if (!member.empty()) {
    rule += ", ";
    rule += member;
  }
  return rule + "}";
}

std::string profile_with_rule(std::string_view rule) {
  // `rule` may be any JSON value, which lets a case put an array where a rule object belongs.
  return std::string(R"({"schema": "live-profile/v1", "name": "P", "rules": [)") + std::string(rule) + "]}";
}

std::string profile_with(std::string_view member) {
  // The comma before the member is fixed, so unlike in rule_with the member must not be empty.
  return std::string(R"({"schema": "s", "name": "P", "rules": [], )") + std::string(member) + "}";
}

TEST(ProfileRead, SmallestDocumentTakesEveryDefault) {
  const auto profile = parse_live_profile(parse(R"({"schema": "anything", "name": "P", "rules": []})"));
  ASSERT_TRUE(profile.has_value()) << profile.error().message;
  // The schema text is kept as given and not compared with a known name, so any string passes.
  EXPECT_EQ(profile->schema, "anything");
  EXPECT_EQ(profile->profile_id, "");
  EXPECT_EQ(profile->profile_version, 0);
  EXPECT_TRUE(profile->games.empty());
  EXPECT_FALSE(profile->voice.preset_id.has_value());
  EXPECT_TRUE(profile->voice.reader_enabled);
  // The default is an empty object, not null; an explicit null in the document is stored as null,
  // as a case below shows.
  EXPECT_EQ(profile->voice.reader_overrides, json::Value::object());
  EXPECT_EQ(profile->input, InputSettings{});
  EXPECT_EQ(profile->input.target.kind, TargetKind::Any);
  // Comparing with InputSettings{} alone would still pass if a default changed, so the numbers are
  // spelled out as well.
  EXPECT_EQ(profile->input.max_actions_per_min, 600U);
  EXPECT_EQ(profile->input.max_pending, 200U);
  EXPECT_EQ(profile->input.stale_ms, 15000U);
  EXPECT_FALSE(profile->input.enabled);
  EXPECT_EQ(profile->tts_policy, TtsPolicy::Wait);
  EXPECT_EQ(profile->global_cooldown_ms, 0U);
  EXPECT_TRUE(profile->extra.empty());
}

// Each case is a document and either the reader's exact error or a check of what it read.
TEST(ProfileRead, EdgeCases) {
  struct Case {
    const char* name;
    std::string document;
    std::string error;  // empty: the read succeeds and `check` holds
    // Left empty in the error cases and called only when `error` is empty, since calling an empty
    // std::function throws.
    std::function<bool(const LiveProfile&)> check;
  };
  // The return type is written out because a deduced one would copy the rule. at(0) throws if the
  // rule list came back empty.
  const auto first_rule = [](const LiveProfile& p) -> const LocalRule& { return p.rules.at(0); };
  // Null is not treated alike everywhere. For `input`, `voice`, `games`, `tts_policy`,
  // `global_cooldown_ms`, `target` and `audience` it means the default, and for `preset_id` it
  // means no preset. For `rules`, `profile_version`, `profile_id`, `reader_enabled`,
  // `max_pending`, `enabled` and `repeat` it is a type error, even where leaving the member out
  // would be accepted.
  const Case cases[] = {
      {"no rules", R"({"schema": "s", "name": "P"})", "missing field `rules`", {}},
      {"rules null", R"({"schema": "s", "name": "P", "rules": null})", "invalid type: null, expected a sequence", {}},
      {"no name", R"({"schema": "s", "rules": []})", "missing field `name`", {}},
      {"not an object", R"(["s", "P", []])", "invalid type: sequence, expected struct LiveProfile", {}},
      {"nulls read as defaults",
       profile_with(R"("input": null, "voice": null, "games": null, "tts_policy": null, "global_cooldown_ms": null)"),
       "",
       [](const LiveProfile& p) {
         return p.input == InputSettings{} && p.voice == VoiceSettings{} && p.games.empty();
       }},
      {"profile_version null", profile_with(R"("profile_version": null)"), "invalid type: null, expected i64", {}},
      {"negative version", profile_with(R"("profile_version": -3)"), "",
       [](const LiveProfile& p) { return p.profile_version == -3; }},
      {"profile_id null", profile_with(R"("profile_id": null)"), "invalid type: null, expected a string", {}},
      {"reader_enabled null", profile_with(R"("voice": {"reader_enabled": null})"),
       "invalid type: null, expected a boolean", {}},
      {"reader_overrides null is stored", profile_with(R"("voice": {"reader_overrides": null, "preset_id": null})"),
       "", [](const LiveProfile& p) { return p.voice.reader_overrides.is_null() && !p.voice.preset_id; }},
      {"input with only enabled", profile_with(R"("input": {"enabled": true})"), "",
       [](const LiveProfile& p) {
         // Giving one member of `input` leaves the others at their defaults.
         return p.input.enabled && p.input.target.kind == TargetKind::Any && p.input.max_actions_per_min == 600 &&
                p.input.max_pending == 200 && p.input.stale_ms == 15000;
       }},
      {"target null", profile_with(R"("input": {"target": null})"), "",
       [](const LiveProfile& p) { return p.input.target == TargetSpec{}; }},
      {"target as array with kind only", profile_with(R"("input": {"target": ["process"]})"), "",
       [](const LiveProfile& p) { return p.input.target.kind == TargetKind::Process && p.input.target.value.empty(); }},
      {"target as empty array", profile_with(R"("input": {"target": []})"),
       "invalid length 0, expected struct TargetSpec with 2 elements", {}},
      {"target array too long", profile_with(R"("input": {"target": ["title", "x", 1]})"),
       "invalid length 3, expected fewer elements in array", {}},
      {"target kind as one-member object", profile_with(R"("input": {"target": {"kind": {"title": null}}})"), "",
       [](const LiveProfile& p) { return p.input.target.kind == TargetKind::Title; }},
      {"target kind unknown", profile_with(R"("input": {"target": {"kind": "window"}})"),
       "unknown variant `window`, expected one of `any`, `process`, `title`", {}},
      {"target kind as index", profile_with(R"("input": {"target": {"kind": 1}})"),
       "invalid type: integer `1`, expected string or map", {}},
      {"max_pending null", profile_with(R"("input": {"max_pending": null})"), "invalid type: null, expected u32", {}},
      {"stale_ms negative", profile_with(R"("input": {"stale_ms": -1})"), "invalid value: integer `-1`, expected u32",
       {}},
      {"tts_policy unknown", profile_with(R"("tts_policy": "loud")"),
       "unknown variant `loud`, expected one of `wait`, `interrupt`, `duck`", {}},
      {"games holds a number", profile_with(R"("games": ["a", 1])"), "invalid type: integer `1`, expected a string",
       {}},
      {"rule not an object", profile_with_rule(R"(["r1"])"), "invalid type: sequence, expected struct LocalRule", {}},
      {"rule without priority",
       profile_with_rule(
           R"({"rule_id": "r", "name": "R", "enabled": true, "cooldown_seconds": 0,)"
           R"( "trigger": {"type": "join"}, "actions": []})"),
       "missing field `priority`", {}},
      {"priority 256", profile_with_rule(rule_with(R"("priority": 256)")),
       "invalid value: integer `256`, expected u8", {}},
      {"priority 1.0", profile_with_rule(rule_with(R"("priority": 1.0)")),
       "invalid type: floating point `1.0`, expected u8", {}},
      {"enabled null", profile_with_rule(rule_with(R"("enabled": null)")), "invalid type: null, expected a boolean",
       {}},
      {"repeat null", profile_with_rule(rule_with(R"("repeat": null)")),
       "invalid type: null, expected struct Repeat", {}},
      {"repeat mode unknown", profile_with_rule(rule_with(R"("repeat": {"mode": "twice"})")),
       "unknown variant `twice`, expected `per_unit` or `once`", {}},
      {"repeat as array", profile_with_rule(rule_with(R"("repeat": ["once", 3])")), "",
       [&](const LiveProfile& p) { return first_rule(p).repeat == Repeat{RepeatMode::Once, 3}; }},
      {"audience null", profile_with_rule(rule_with(R"("audience": null)")), "",
       [&](const LiveProfile& p) { return first_rule(p).audience.empty(); }},
      {"audience unknown role", profile_with_rule(rule_with(R"("audience": ["vip"])")),
       "unknown variant `vip`, expected one of `follower`, `subscriber`, `moderator`, `top_gifter`, `fan_club`", {}},
      {"follow trigger ignores members",
       profile_with_rule(rule_with(R"("trigger": {"type": "follow", "min_count": 3})")),
       "", [&](const LiveProfile& p) { return first_rule(p).trigger.type() == TriggerType::Follow; }},
      {"trigger type unknown", profile_with_rule(rule_with(R"("trigger": {"type": "raid"})")),
       "unknown variant `raid`, expected one of `gift`, `any_gift`, `comment`, `likes_every_n`, `follow`, `share`, "
       "`subscribe`, `join`",
       {}},
      {"trigger type as index", profile_with_rule(rule_with(R"("trigger": {"type": 3, "n": 100})")), "",
       [&](const LiveProfile& p) {
         // A trigger type may be given as its position in the list of names: gift is 0, any_gift
         // 1, comment 2 and likes_every_n 3. With eight names 7 is the last valid index, so 8
         // fails in the next case. A target kind, by contrast, refuses an index.
         return first_rule(p).trigger == Trigger{LikesEveryNTrigger{100}};
       }},
      {"trigger index beyond", profile_with_rule(rule_with(R"("trigger": {"type": 8})")),
       "invalid value: integer `8`, expected variant index 0 <= i < 8", {}},
      {"trigger without type", profile_with_rule(rule_with(R"("trigger": {"n": 1})")), "missing field `type`", {}},
      {"trigger as empty array", profile_with_rule(rule_with(R"("trigger": [])")), "missing field `type`", {}},
      {"trigger as text", profile_with_rule(rule_with(R"("trigger": "follow")")),
       R"(invalid type: string "follow", expected internally tagged enum Trigger)", {}},
      {"gift id as number",
       profile_with_rule(
           rule_with(R"("trigger": {"type": "gift", "gift_id": 5655, "min_count": 1, "min_diamonds": 0})")),
       "invalid type: integer `5655`, expected a string", {}},
      {"gift trigger as array", profile_with_rule(rule_with(R"("trigger": ["gift", "5655", 10, 1])")), "",
       [&](const LiveProfile& p) { return first_rule(p).trigger == Trigger{GiftTrigger{"5655", 10, 1}}; }},
      {"gift trigger array short", profile_with_rule(rule_with(R"("trigger": ["gift", "5655"])")),
       "invalid length 1, expected struct variant Trigger::Gift with 3 elements", {}},
      {"likes trigger array long", profile_with_rule(rule_with(R"("trigger": ["likes_every_n", 5, 6])")),
       "invalid length 2, expected 1 element in sequence", {}},
      {"comment match as index",
       profile_with_rule(
           rule_with(R"("trigger": {"type": "comment", "match": 2, "text": "hola", "case_sensitive": false})")),
       "",
       [&](const LiveProfile& p) {
         // Comment matches accept an index too: 2 is StartsWith, the last of three. In the array
         // forms above, the type is the first element and is not counted in the lengths reported,
         // so ["gift", "5655"] has length 1 and ["likes_every_n", 5, 6] has length 2.
         return first_rule(p).trigger == Trigger{CommentTrigger{CommentMatch::StartsWith, "hola", false}};
       }},
      {"comment match index beyond",
       profile_with_rule(
           rule_with(R"("trigger": {"type": "comment", "match": 3, "text": "", "case_sensitive": false})")),
       "invalid value: integer `3`, expected variant index 0 <= i < 3", {}},
      {"params of three kinds",
       profile_with_rule(
           rule_with(R"("actions": [{"action_key": "x", "params": {"a": "t", "b": 0.5, "c": true}}])")),
       "", [&](const LiveProfile& p) {
         // 0.5 has an exact binary form, so comparing the parsed number with == is reliable.
         const Params& params = first_rule(p).actions.at(0).params;
         return *params.at("a").text() == "t" && params.at("b").number() == 0.5 && *params.at("c").boolean();
       }},
      {"param null", profile_with_rule(rule_with(R"("actions": [{"action_key": "x", "params": {"a": null}}])")),
       "data did not match any variant of untagged enum ParamValue", {}},
      {"params not a map", profile_with_rule(rule_with(R"("actions": [{"action_key": "x", "params": []}])")),
       "invalid type: sequence, expected a map", {}},
      {"action as array", profile_with_rule(rule_with(R"("actions": [["wait", {"ms": 5}]])")), "",
       [&](const LiveProfile& p) { return first_rule(p).actions.at(0).action_key == "wait"; }},
      {"action array long", profile_with_rule(rule_with(R"("actions": [["wait", {}, 1]])")),
       "invalid length 3, expected 2 elements in sequence", {}},
      {"action array short", profile_with_rule(rule_with(R"("actions": [["wait"]])")),
       "invalid length 1, expected struct Action with 2 elements", {}},
      {"repeated member keeps the last", R"({"schema": "s", "name": "A", "name": "B", "rules": []})", "",
       [](const LiveProfile& p) { return p.name == "B"; }},
  };
  for (const Case& c : cases) {
    // Names the case in any failure, since the loop reports the same source lines for all of them.
    SCOPED_TRACE(c.name);
    const auto read = parse_live_profile(parse(c.document));
    if (c.error.empty()) {
      // The message is evaluated only if the assertion fails, so error() is not called on a
      // successful read. A failing ASSERT also leaves the whole test, so the cases after it do not
      // run.
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_TRUE(c.check(*read));
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.error);
    }
  }
}

TEST(ProfileRead, RuleStandingAloneAcceptsTheArrayForm) {
  // The elements stand for rule_id, name, enabled, priority, cooldown_seconds, trigger and
  // actions, in that order, so the fifth one, 30, becomes the cooldown. The array form works for
  // Rule, whereas a LocalRule inside a profile must be an object.
  const auto rule = json::read_value<Rule>(parse(R"(["r", "R", true, 1, 30, {"type": "share"}, []])"));
  ASSERT_TRUE(rule.has_value()) << rule.error().message;
  EXPECT_EQ(rule->cooldown_seconds, 30U);
  EXPECT_EQ(json::read_value<Rule>(parse(R"(["r"])")).error().message,
            "invalid length 1, expected struct Rule with 7 elements");
  EXPECT_EQ(parse_local_rule(parse("3")).error().message, "invalid type: integer `3`, expected struct LocalRule");
}

TEST(ProfileWrite, NormalisesAndKeepsExtra) {
  // Unknown members fare differently by level: `future` at the top is kept in `extra`, while
  // `note` in the input, `junk` in the rule and `min_count` on a follow trigger are lost.
  const json::Value document = parse(R"({
    "schema": "live-profile/v1", "name": "P", "future": {"b": 1, "a": [true]},
    "input": {"enabled": true, "note": "dropped"},
    "rules": [{"rule_id": "r1", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,
               "trigger": {"type": "follow", "min_count": 3}, "audience": null, "junk": 1,
               "actions": [{"action_key": "tts.say", "params": {"text": "hola", "n": -2, "f": 1.0, "u": 7}}]}]
  })");
  const auto profile = parse_live_profile(document);
  ASSERT_TRUE(profile.has_value()) << profile.error().message;
  // The written form has its keys in alphabetical order, also inside `future`, whose "b", "a"
  // comes out as "a", "b". Defaults that the document left out are written in full, but the empty
  // audience is omitted. Numbers keep their kind: 1.0 stays a float next to the integers -2 and 7.
  EXPECT_EQ(json::to_text(serialize_live_profile(*profile)),
            R"({"future":{"a":[true],"b":1},"games":[],"global_cooldown_ms":0,)"
            R"("input":{"enabled":true,"max_actions_per_min":600,"max_pending":200,"stale_ms":15000,)"
            R"("target":{"kind":"any","value":""}},"name":"P","profile_id":"","profile_version":0,)"
            R"("rules":[{"actions":[{"action_key":"tts.say","params":{"f":1.0,"n":-2,"text":"hola","u":7}}],)"
            R"("cooldown_seconds":0,"cooldown_user_seconds":0,"enabled":true,"name":"R","priority":5,)"
            R"("repeat":{"max":0,"mode":"per_unit"},"rule_id":"r1","trigger":{"type":"follow"}}],)"
            R"("schema":"live-profile/v1","tts_policy":"wait",)"
            R"("voice":{"preset_id":null,"reader_enabled":true,"reader_overrides":{}}})");

  // What was written reads back to the same profile.
  const auto again = parse_live_profile(serialize_live_profile(*profile));
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // Compares the profiles and not the texts, so the defaults now written out and the kept `extra`
  // must read back to the same values.
  EXPECT_EQ(*again, *profile);
}

TEST(ProfileWrite, TriggersAndAudienceInTheirWrittenForm) {
  // One argument carries two members here, joined by the comma at the end of the first literal;
  // the trigger replaces the default follow trigger.
  const auto profile = parse_live_profile(parse(profile_with_rule(
      rule_with(R"("trigger": {"type": "comment", "match": "contains", "text": "hi", "case_sensitive": true},)"
                R"( "audience": ["moderator", "fan_club"])"))));
  ASSERT_TRUE(profile.has_value()) << profile.error().message;
  // Stored by value because the serialized document is a temporary that is gone after this line.
  const json::Value rule = serialize_live_profile(*profile)["rules"][0];
  EXPECT_EQ(json::to_text(rule["trigger"]),
            R"({"case_sensitive":true,"match":"contains","text":"hi","type":"comment"})");
  EXPECT_EQ(json::to_text(rule["audience"]), R"(["moderator","fan_club"])");
}

TEST(ActionTextParam, DropsControlsCutsThenTrims) {
  const auto params = [](ParamValue value) { return Params{{"text", std::move(value)}}; };
  // Dropping the bell and U+0085 leaves " hola ", which trimming turns into "hola".
  EXPECT_EQ(action_text_param(params({std::string("\a hola\u0085 ")}), 200), "hola");
  // The cut comes before the trim: the first 2 characters are spaces, so nothing is left. Trimming
  // first would have given "ho".
  EXPECT_EQ(action_text_param(params({std::string("    hola")}), 2), "");
  // The limit counts characters, not bytes: "¡" takes two bytes in UTF-8, so a limit of 3 bytes
  // would have ended after "¡o".
  EXPECT_EQ(action_text_param(params({std::string("¡olé!")}), 3), "¡ol");
  // A boolean or a number is not turned into text; it gives an empty string, just as a missing
  // "text" parameter does in the last check.
  EXPECT_EQ(action_text_param(params({true}), 200), "");
  EXPECT_EQ(action_text_param(params({std::uint64_t{5}}), 200), "");
  EXPECT_EQ(action_text_param({}, 200), "");
}

}  // namespace
}  // namespace profile_json_test
}  // namespace qv::live_actions
