// Tests of the profile validator: for each check its path, code and params, and the action_specs it types.
#include "qv/live_actions/validate.hpp"

#include <gtest/gtest.h>

#include "profile_fixture.hpp"

namespace qv::live_actions {
namespace validate_test {
namespace {

using testing::profile_json;
using testing::profile_of;
using testing::rule_json;

// An issue as "path code params".
std::string issue_text(const Issue& issue) {
  return issue.path + " " + std::string(issue.code) + " " + json::to_text(issue.params);
}

std::vector<std::string> issues_of(std::string_view document) {
  std::vector<std::string> out;
  for (const Issue& issue : validate_profile(profile_of(document)).issues) out.push_back(issue_text(issue));
  return out;
}

std::string one_action(std::string_view action) { return profile_json(rule_json("r1", action)); }

std::string process_target() { return R"("input": {"target": {"kind": "process", "value": " game.exe "}})"; }

TEST(Validate, DocumentChecks) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> issues;
  };
  const std::string wait = R"({"action_key": "wait", "params": {"ms": 10}})";
  const Case cases[] = {
      {"valid", profile_json(rule_json("r1", wait)), {}},
      {"schema", profile_json(rule_json("r1", wait), R"("schema": "live-profile/v2", "name": "   ")"),
       {R"(/schema invalid_schema {"expected":"live-profile/v1"})", R"(/name name_length {"max":80,"min":1})"}},
      {"name of 80", profile_json("", R"("name": ")" + std::string(80, 'n') + R"(")"), {}},
      {"name of 81", profile_json("", R"("name": ")" + std::string(81, 'n') + R"(")"),
       {R"(/name name_length {"max":80,"min":1})"}},
      {"preset empty", profile_json("", R"("voice": {"preset_id": ""})"),
       {R"(/voice/preset_id out_of_range {"max":100,"min":1})"}},
      {"preset of 101", profile_json("", R"("voice": {"preset_id": ")" + std::string(101, 'p') + R"("})"),
       {R"(/voice/preset_id out_of_range {"max":100,"min":1})"}},
      {"target any without value", profile_json("", R"("input": {"target": {"kind": "any"}})"), {}},
      {"target process blank", profile_json("", R"("input": {"target": {"kind": "process", "value": "  "}})"),
       {R"(/input/target/value target_value_required {"kind":"process"})"}},
      {"target title too long",
       profile_json("", R"("input": {"target": {"kind": "title", "value": ")" + std::string(261, 't') + R"("}})"),
       {R"(/input/target/value out_of_range {"max":260,"min":1})"}},
      {"input limits",
       profile_json("", R"("input": {"max_actions_per_min": 6001, "max_pending": 9, "stale_ms": 999},)"
                        R"( "global_cooldown_ms": 600001)"),
       {R"(/input/max_actions_per_min out_of_range {"max":6000,"min":0})",
        R"(/input/max_pending out_of_range {"max":5000,"min":10})",
        R"(/input/stale_ms out_of_range {"max":120000,"min":1000})",
        R"(/global_cooldown_ms out_of_range {"max":600000,"min":0})"}},
      {"input limits at their bounds",
       profile_json("", R"("input": {"max_actions_per_min": 0, "max_pending": 5000, "stale_ms": 120000},)"
                        R"( "global_cooldown_ms": 600000)"),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(issues_of(c.document), c.issues) << c.name;
}

TEST(Validate, TooManyRulesStillChecksEveryRule) {
  std::string rules;
  for (int i = 0; i < 201; ++i) {
    rules.append(i ? ", " : "").append(rule_json(std::string("r").append(std::to_string(i)), ""));
  }
  const auto issues = issues_of(profile_json(rules));
  ASSERT_EQ(issues.size(), 202U);
  EXPECT_EQ(issues[0], R"(/rules too_many_rules {"max":200})");
  EXPECT_EQ(issues[201], "/rules/200/actions no_actions {}");
}

TEST(Validate, RuleChecks) {
  const std::string wait = R"({"action_key": "wait", "params": {"ms": 10}})";
  std::string eleven;
  for (int i = 0; i < 10; ++i) eleven += wait + ", ";
  eleven += R"({"action_key": "wait", "params": {"ms": 60001}})";
  struct Case {
    const char* name;
    std::string rules;
    std::vector<std::string> issues;
  };
  const Case cases[] = {
      {"ids",
       rule_json("  ", wait) + ", " + rule_json("  ", wait) + ", " + rule_json("a", wait) + ", " +
           rule_json("a", wait),
       {"/rules/0/rule_id invalid_rule_id {}", "/rules/1/rule_id invalid_rule_id {}",
        R"(/rules/3/rule_id duplicate_rule_id {"rule_id":"a"})"}},
      {"limits",
       rule_json("r", wait,
                 R"("priority": 101, "cooldown_seconds": 3601, "cooldown_user_seconds": 3601, "repeat": {"max": 1001})"),
       {R"(/rules/0/priority priority_out_of_range {"max":100,"min":0})",
        R"(/rules/0/cooldown_seconds cooldown_out_of_range {"max":3600,"min":0})",
        R"(/rules/0/cooldown_user_seconds out_of_range {"max":3600,"min":0})",
        R"(/rules/0/repeat/max out_of_range {"max":1000,"min":0})"}},
      {"limits at their bounds",
       rule_json("r", wait,
                 R"("priority": 100, "cooldown_seconds": 3600, "cooldown_user_seconds": 3600, "repeat": {"max": 1000})"),
       {}},
      {"eleven actions", rule_json("r", eleven),
       {R"(/rules/0/actions too_many_actions {"max":10})",
        R"(/rules/0/actions/10/params/ms out_of_range {"max":60000,"min":0})"}},
      {"no action", rule_json("r", ""), {"/rules/0/actions no_actions {}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(issues_of(profile_json(c.rules)), c.issues) << c.name;
}

TEST(Validate, ActionChecks) {
  std::string seventeen = "a";
  for (int i = 0; i < 16; ++i) seventeen += ",a";
  struct Case {
    const char* name;
    std::string action;
    std::vector<std::string> issues;
  };
  const std::string base = "/rules/0/actions/0";
  const Case cases[] = {
      {"say missing text", R"({"action_key": "tts.say", "params": {}})", {base + "/params/text required {}"}},
      {"say text too long", R"({"action_key": "tts.say", "params": {"text": ")" + std::string(201, 'x') + R"("}})",
       {base + R"(/params/text text_length {"max":200,"min":1})"}},
      {"say text a number and a bad policy and start",
       R"({"action_key": "tts.say", "params": {"text": 5, "policy": "loud", "start": "later"}})",
       {base + R"(/params/start invalid_enum {"allowed":["after_previous","with_previous"]})",
        base + R"(/params/text invalid_type {"expected":"string"})",
        base + R"(/params/policy invalid_enum {"allowed":["default","wait","interrupt","duck"]})"}},
      {"say policy is case-sensitive", R"({"action_key": "tts.say", "params": {"text": "x", "policy": "Wait"}})",
       {base + R"(/params/policy invalid_enum {"allowed":["default","wait","interrupt","duck"]})"}},
      {"sound relative", R"({"action_key": "sound.play", "params": {"file": "sonidos/a.wav"}})",
       {base + "/params/file relative_path {}"}},
      {"sound blank", R"({"action_key": "sound.play", "params": {"file": "   "}})",
       {base + R"(/params/file text_length {"max":1024,"min":1})"}},
      {"sound share with backslashes", R"({"action_key": "sound.play", "params": {"file": "\\\\srv\\s\\a.wav"}})",
       {base + "/params/file network_path {}"}},
      {"sound share with slashes", R"({"action_key": "sound.play", "params": {"file": " //srv/s/a.wav"}})",
       {base + "/params/file network_path {}"}},
      {"sound volume fractional", R"({"action_key": "sound.play", "params": {"file": "/a.wav", "volume": 80.5}})",
       {base + R"(/params/volume invalid_type {"expected":"integer"})"}},
      {"sound volume too high", R"({"action_key": "sound.play", "params": {"file": "C:/a.wav", "volume": 101}})",
       {base + R"(/params/volume out_of_range {"max":100,"min":0})"}},
      {"sound volume huge", R"({"action_key": "sound.play", "params": {"file": "/a.wav", "volume": 9000000000000000}})",
       {base + R"(/params/volume invalid_type {"expected":"integer"})"}},
      {"keys not a modifier", R"({"action_key": "keys.press", "params": {"keys": "a+b"}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_NOT_MODIFIER","name":"a"})"}},
      {"keys empty text", R"({"action_key": "keys.press", "params": {"keys": ""}})",
       {base + R"(/params/keys text_length {"max":200,"min":1})"}},
      {"keys blank", R"({"action_key": "keys.press", "params": {"keys": "  "}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_EMPTY"})"}},
      {"keys empty part", R"({"action_key": "keys.press", "params": {"keys": "ctrl+"}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_EMPTY_PART","input":"ctrl+"})"}},
      {"keys unknown", R"({"action_key": "keys.press", "params": {"keys": "Foo"}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_UNKNOWN_KEY","name":"Foo"})"}},
      {"keys too many", R"({"action_key": "keys.press", "params": {"keys": ")" + seventeen + R"("}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_TOO_MANY","max":16})"}},
      {"keys duplicate modifier", R"({"action_key": "keys.press", "params": {"keys": "shift+shift"}})",
       {base + R"(/params/keys invalid_keys {"code":"KEYS_DUP_MOD","name":"shift"})"}},
      {"keys times and hold", R"({"action_key": "keys.press", "params": {"keys": "a", "times": 0, "hold_ms": 5}})",
       {base + R"(/params/times out_of_range {"max":1000,"min":1})",
        base + R"(/params/hold_ms out_of_range {"max":60000,"min":10})"}},
      {"keys plan too long",
       R"({"action_key": "keys.press", "params": {"keys": "a", "times": 1000, "interval_ms": 60000}})",
       {base + R"( plan_too_long {"max_ms":600000})"}},
      {"click bad button hides the rest", R"({"action_key": "mouse.click", "params": {"button": "center", "x": "a"}})",
       {base + R"(/params/button invalid_enum {"allowed":["left","right","middle"]})"}},
      {"click clicks", R"({"action_key": "mouse.click", "params": {"clicks": 101, "x": 100001}})",
       {base + R"(/params/x out_of_range {"max":100000,"min":-100000})",
        base + R"(/params/clicks out_of_range {"max":100,"min":1})"}},
      {"move without x", R"({"action_key": "mouse.move", "params": {"y": 3, "relative": 1}})",
       {base + "/params/x required {}", base + R"(/params/relative invalid_type {"expected":"boolean"})"}},
      {"type with a line break", R"({"action_key": "text.type", "params": {"text": "hola\nmundo"}})",
       {base + R"(/params/text invalid_text {"code":"KEYS_TEXT_CONTROL_CHAR"})"}},
      {"type viewer text into any window", R"({"action_key": "text.type", "params": {"text": "hola {{comment}}"}})",
       {base + "/params/text variable_text_needs_target {}"}},
      {"type an alias into any window", R"({"action_key": "text.type", "params": {"text": "{Comentario}"}})",
       {base + "/params/text variable_text_needs_target {}"}},
      {"type an unknown double-brace name", R"({"action_key": "text.type", "params": {"text": "{{foo}}"}})", {}},
      {"wait too long", R"({"action_key": "wait", "params": {"ms": 70000}})",
       {base + R"(/params/ms out_of_range {"max":60000,"min":0})"}},
      {"wait without ms", R"({"action_key": "wait", "params": {}})", {base + "/params/ms required {}"}},
      {"unknown key", R"({"action_key": "tts.Say", "params": {}})",
       {base + R"(/action_key unknown_action {"allowed":["tts.say","sound.play","keys.press","mouse.click",)"
                R"("mouse.move","text.type","wait"]})"}},
  };
  for (const Case& c : cases) EXPECT_EQ(issues_of(one_action(c.action)), c.issues) << c.name;
}

TEST(Validate, ViewerTextGoesToANamedApplication) {
  const auto validation = validate_profile(profile_of(profile_json(
      rule_json("r1", R"({"action_key": "text.type", "params": {"text": "hola {{comment}}"}})"), process_target())));
  EXPECT_TRUE(validation.issues.empty());
  ASSERT_EQ(validation.action_specs.at(0).size(), 1U);
}

TEST(Validate, SpecsOfValidActions) {
  const auto validation = validate_profile(profile_of(profile_json(rule_json(
      "r1",
      R"({"action_key": "tts.say", "params": {"text": "Hola", "preset_id": "  es-1 ", "policy": "duck"}},)"
      R"({"action_key": "sound.play", "params": {"file": " /s/a.wav ", "volume": 80.0, "start": "with_previous"}},)"
      R"({"action_key": "mouse.click", "params": {"x": 10}},)"
      R"({"action_key": "mouse.click", "params": {"x": 10, "y": 20, "button": "right"}},)"
      R"({"action_key": "keys.press", "params": {"keys": "Shift + Ctrl + A"}},)"
      R"({"action_key": "wait", "params": {"ms": 0}})"))));
  ASSERT_TRUE(validation.issues.empty()) << issue_text(validation.issues.front());
  const auto& action_specs = validation.action_specs.at(0);
  ASSERT_EQ(action_specs.size(), 6U);
  EXPECT_EQ(action_specs[0], (ActionSpec{SaySpec{"Hola", "es-1", StepPolicy::Duck}, false}));
  EXPECT_EQ(action_specs[1], (ActionSpec{SoundSpec{"/s/a.wav", 80, StepPolicy::Default}, true}));
  namespace ki = keys_inject;
  EXPECT_EQ(action_specs[2], (ActionSpec{InputSpec{ki::MouseClick{ki::MouseButton::Left, 1, 100, 40, std::nullopt}}, false}));
  EXPECT_EQ(action_specs[3],
            (ActionSpec{InputSpec{ki::MouseClick{ki::MouseButton::Right, 1, 100, 40, ki::Point{10, 20}}}, false}));
  EXPECT_EQ(action_specs[4], (ActionSpec{InputSpec{ki::KeyPress{{ki::KeyChord{{ki::Key::Ctrl, ki::Key::Shift}, ki::Key::A}},
                                                          1, 100, 40}},
                                  false}));
  EXPECT_EQ(action_specs[5], (ActionSpec{WaitSpec{0}, false}));
}

TEST(Validate, AbsolutePaths) {
  struct Case {
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {"/a.wav", true},      {"C:\\a.wav", true},    {"c:/a.wav", true},    {"C:", false},
      {"C:a.wav", false},    {"1:/a.wav", false},    {"a.wav", false},      {"", false},
      {"\\\\srv\\a", false}, {"//srv/a", false},     {"\\/srv", false},     {"\\a.wav", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.absolute) << c.path;
  EXPECT_TRUE(is_network_path("\\\\srv\\share"));
  EXPECT_TRUE(is_network_path("//srv/share"));
  EXPECT_FALSE(is_network_path("/srv/share"));
}

}  // namespace
}  // namespace validate_test
}  // namespace qv::live_actions
