// Tests of the draft-rule checks: identity tests, repeated ids and which issues a draft owns.
#include "qv/live_actions/draft.hpp"

#include <gtest/gtest.h>

#include "profile_fixture.hpp"

namespace qv::live_actions {
namespace draft_test {
namespace {

using testing::json_of;

// The params are printed as JSON, so each expected string also fixes their names and values, not
// just the path and the code.
std::vector<std::string> described(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  for (const Issue& issue : issues) out.push_back(issue.path + " " + std::string(issue.code) + " " + json::to_text(issue.params));
  return out;
}

// The 3 passed with each rule is its position and shows up in every expected path; the rule itself
// is checked alone, without a surrounding list.
TEST(DraftRule, IdentityTests) {
  const std::string name80(80, 'n');
  const std::string name81(81, 'n');
  // One leading character plus 63 more is the longest id the pattern allows; the next string is
  // one character over.
  const std::string id64 = "a" + std::string(63, 'b');
  const std::string id65 = "a" + std::string(64, 'b');
  const std::string allowed =
      R"({"allowed":["gift","any_gift","comment","likes_every_n","follow","share","subscribe","join"]})";
  struct Case {
    std::string rule;
    std::vector<std::string> issues;
  };
  // A missing property is reported as required, a present one of the wrong type as invalid_type.
  // The trigger is looser: absent or null gives no issue, while an object whose type is missing,
  // unknown or not a string gives the same unknown_trigger_type. A rule that is null is treated
  // like an empty object, and several issues come out in the order rule_id, name, trigger.
  const std::vector<Case> cases = {
      {R"({"rule_id": "7", "name": "ok", "trigger": {"type": "gift"}})", {}},
      {R"({"rule_id": "a_b-c", "name": ")" + name80 + R"(", "trigger": null})", {}},
      {R"({"rule_id": ")" + id64 + R"(", "name": "ñandú"})", {}},
      {R"({"name": "x"})", {R"(/rules/3/rule_id required {"property":"rule_id"})"}},
      {R"({"rule_id": 5, "name": "x"})", {R"(/rules/3/rule_id invalid_type {"expected":"string"})"}},
      {R"({"rule_id": "Upper", "name": "x"})", {R"(/rules/3/rule_id invalid_rule_id {"pattern":"^[a-z0-9][a-z0-9_-]{0,63}$"})"}},
      {R"({"rule_id": ")" + id65 + R"(", "name": "x"})", {R"(/rules/3/rule_id invalid_rule_id {"pattern":"^[a-z0-9][a-z0-9_-]{0,63}$"})"}},
      {R"({"rule_id": "_a", "name": "x"})", {R"(/rules/3/rule_id invalid_rule_id {"pattern":"^[a-z0-9][a-z0-9_-]{0,63}$"})"}},
      {R"({"rule_id": "-a", "name": "x"})", {R"(/rules/3/rule_id invalid_rule_id {"pattern":"^[a-z0-9][a-z0-9_-]{0,63}$"})"}},
      {R"({"rule_id": "", "name": "x"})", {R"(/rules/3/rule_id invalid_rule_id {"pattern":"^[a-z0-9][a-z0-9_-]{0,63}$"})"}},
      {R"({"rule_id": "a", "name": ")" + name81 + R"("})", {R"(/rules/3/name name_length {"max":80,"min":0})"}},
      {R"({"rule_id": "a", "name": null})", {R"(/rules/3/name invalid_type {"expected":"string"})"}},
      {R"({"rule_id": "a", "name": "x", "trigger": {"type": "gifts"}})", {"/rules/3/trigger/type unknown_trigger_type " + allowed}},
      {R"({"rule_id": "a", "name": "x", "trigger": {}})", {"/rules/3/trigger/type unknown_trigger_type " + allowed}},
      {R"({"rule_id": "a", "name": "x", "trigger": {"type": 0}})", {"/rules/3/trigger/type unknown_trigger_type " + allowed}},
      {R"({"rule_id": "a", "name": "x", "trigger": "gift"})", {R"(/rules/3/trigger invalid_type {"expected":"object"})"}},
      {R"({"trigger": []})",
       {R"(/rules/3/rule_id required {"property":"rule_id"})", R"(/rules/3/name required {"property":"name"})",
        R"(/rules/3/trigger invalid_type {"expected":"object"})"}},
      {"null", {R"(/rules/3/rule_id required {"property":"rule_id"})", R"(/rules/3/name required {"property":"name"})"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(described(draft_rule_issues(json_of(c.rule), 3)), c.issues) << c.rule;
  }
}

// The first rule with an id keeps it and is not reported. Here "a" is first seen at 0, so 3 and 5
// are duplicates, and "b" at 1 makes 7 one. The number, the integer id and the rule without an id
// are passed over but still count towards the positions.
TEST(DraftRule, LaterRulesRepeatingAnIdAreDuplicates) {
  const auto rules = json_of(R"([{"rule_id": "a"}, {"rule_id": "b"}, 7, {"rule_id": "a"}, {"rule_id": 1},
                                 {"rule_id": "a"}, {"name": "no id"}, {"rule_id": "b"}])");
  EXPECT_EQ(described(duplicate_rule_id_issues(rules)),
            (std::vector<std::string>{R"(/rules/3/rule_id duplicate_rule_id {"rule_id":"a"})",
                                      R"(/rules/5/rule_id duplicate_rule_id {"rule_id":"a"})",
                                      R"(/rules/7/rule_id duplicate_rule_id {"rule_id":"b"})"}));
  // A value that is not a list yields no issues instead of an error.
  EXPECT_TRUE(duplicate_rule_id_issues(json_of(R"({"rule_id": "a"})")).empty());
}

// Nothing but the JSON value false under enabled disables a rule. Zero, the string "false" and a
// missing key leave it enabled, and a bare false is not an object with that key.
TEST(DraftRule, DisabledMeansEnabledIsFalse) {
  for (const auto& [rule, disabled] : std::vector<std::pair<std::string, bool>>{
           {R"({"enabled": false})", true}, {R"({"enabled": true})", false}, {R"({})", false},
           {R"({"enabled": 0})", false}, {R"({"enabled": "false"})", false}, {"false", false}}) {
    EXPECT_EQ(is_disabled_rule(json_of(rule)), disabled) << rule;
  }
}

// Element 2 is the disabled one, so the paths leading into it are dropped, including the spellings
// +2 and 02, which read as the same index. A path without a usable index, or with one past the end
// such as 3, still applies, so an issue is not hidden by a path that cannot be resolved.
TEST(DraftRule, IssuesInsideADisabledRuleDoNotApply) {
  const auto rules = json_of(R"([{"enabled": true}, {}, {"enabled": false}])");
  for (const auto& [path, applies] : std::vector<std::pair<std::string, bool>>{
           {"/rules/2/name", false}, {"/rules/2", false}, {"/rules/+2/x", false}, {"/rules/0/name", true},
           {"/rules/1", true}, {"/rules/3/name", true}, {"/rules/02/a", false}, {"/rules/x/name", true},
           {"/rules/-2", true}, {"/rules/99999999999999999999999", true}, {"/rules", true}, {"", true},
           {"/games", true}, {"/rules/", true}}) {
    EXPECT_EQ(rule_issue_applies(rules, path), applies) << path;
  }
}

}  // namespace
}  // namespace draft_test
}  // namespace qv::live_actions
