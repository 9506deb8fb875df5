// Tests of the profile document check: stamping, drafts, issue order and the document limits.
#include "live_profiles/services/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/json/json.hpp"

namespace qv::app::live_profiles {
namespace document_test {
namespace {

using live_actions::Issue;

// Checks check_profile_document by building profiles as JSON text and comparing the checked
// document or the issues it is refused with. The rule and document helpers assemble the text,
// while checked_document and check_issues wrap the call for an expected pass and an expected
// refusal. Both record a test failure and return an empty result if the outcome is the other one.
// Issues are compared as "path code" strings in the order they come, so the tests fix that order
// too.
json::Value json_of(const std::string& text) {
  auto value = json::read_text<json::Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// The two actions differ only in their milliseconds, so a rule with the second one adds a single
// issue, at its params/ms.
const std::string kWait = R"({"action_key": "wait", "params": {"ms": 10}})";
const std::string kBadWait = R"({"action_key": "wait", "params": {"ms": 70000}})";

// The extra text comes after the fixed keys, and the reader keeps the last of two equal keys.
// Passing "enabled": false there therefore turns the rule into a draft although true is written
// earlier.
std::string rule(const std::string& id, const std::string& action, const std::string& extra = "") {
  return R"({"rule_id": ")" + id + R"(", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
         R"( "trigger": {"type": "follow"}, "actions": [)" + action + "]" + (extra.empty() ? "" : ", " + extra) + "}";
}

// The top text follows the fixed keys in the same way, so a name given there replaces "Perfil".
std::string document(const std::string& rules, const std::string& top = "") {
  return R"({"schema": "live-profile/v1", "name": "Perfil", "rules": [)" + rules + "]" +
         (top.empty() ? "" : ", " + top) + "}";
}

std::vector<std::string> described(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  for (const Issue& issue : issues) out.push_back(issue.path + " " + std::string(issue.code));
  return out;
}

std::vector<std::string> check_issues(const std::string& text) {
  auto checked = check_profile_document(json_of(text), "p-1", 0);
  EXPECT_FALSE(checked.has_value()) << text;
  return checked ? std::vector<std::string>{} : described(checked.error());
}

// On refusal the failure message lists the issues. Callers that ignore the result use it only to
// check that the document is accepted.
json::Value checked_document(const std::string& text, const std::string& id = "p-1", std::int64_t version = 0) {
  auto checked = check_profile_document(json_of(text), id, version);
  EXPECT_TRUE(checked.has_value()) << (checked ? "" : ::testing::PrintToString(described(checked.error())));
  return checked ? checked->document : json::Value();
}

TEST(CheckProfileDocument, StampsIdVersionAndTrimmedName) {
  // The id "other" and version 9 in the text must give way to the arguments p-7 and 3. The name is
  // padded with an ideographic space as well as plain ones and a tab, so trimming has to cover
  // more than ASCII.
  const auto out = checked_document(
      document(rule("a", kWait), R"("profile_id": "other", "profile_version": 9, "name": " \u3000 Mi perfil \t")"),
      "p-7", 3);
  EXPECT_EQ(out["profile_id"], "p-7");
  EXPECT_EQ(out["profile_version"], 3);
  EXPECT_EQ(out["name"], "Mi perfil");
}

TEST(CheckProfileDocument, DraftsAreKeptAsWrittenAtTheirPlaces) {
  const std::string draft = rule("draft", kBadWait, R"("enabled": false)");
  // Has neither trigger nor actions, which a disabled rule may lack.
  const std::string unreadable = R"({"rule_id": "half", "name": "sin acciones", "enabled": false})";
  const auto out = checked_document(document(rule("a", kWait) + ", " + draft + ", " + unreadable + ", " + rule("b", kWait)));
  ASSERT_EQ(out["rules"].size(), 4U);
  EXPECT_EQ(out["rules"][0]["rule_id"], "a");
  // Equal to the text as written, including the wait of 70000 that an enabled rule may not have.
  EXPECT_EQ(out["rules"][1], json_of(draft));
  EXPECT_EQ(out["rules"][2], json_of(unreadable));
  EXPECT_EQ(out["rules"][3]["rule_id"], "b");

  // The same rule enabled fails with the compiler's issue for it.
  EXPECT_EQ(check_issues(document(rule("a", kWait) + ", " + rule("draft", kBadWait))),
            (std::vector<std::string>{"/rules/1/actions/0/params/ms out_of_range"}));
}

TEST(CheckProfileDocument, DraftIdentityAndRepeatedIds) {
  struct Case {
    std::string rules;
    std::vector<std::string> issues;
  };
  const std::string off = R"("enabled": false)";
  // Of rules sharing an id the first is not reported and each later one is, drafts included: a, a
  // draft, a gives issues at 1 and 2. In the last case rule 2 still repeats z although rule 0 has
  // an issue of its own, so a faulty rule's id counts as taken.
  const std::vector<Case> cases = {
      {rule("a", kWait) + ", " + R"({"name": "x", "enabled": false})", {"/rules/1/rule_id required"}},
      // Drafts the compiler skips (their wait is too long) are judged by their identity only.
      {rule("a", kWait) + ", " + rule("Bad", kBadWait, off), {"/rules/1/rule_id invalid_rule_id"}},
      {rule("a", kWait) + ", " + rule("b", kBadWait, R"("enabled": false, "name": ")" + std::string(81, 'x') + "\""),
       {"/rules/1/name name_length"}},
      {rule("a", kWait) + ", " + rule("b", kBadWait, R"("enabled": false, "trigger": {"type": "gifts"})"),
       {"/rules/1/trigger/type unknown_trigger_type"}},
      {rule("a", kWait) + ", " + rule("a", kWait), {"/rules/1/rule_id duplicate_rule_id"}},
      {rule("a", kWait) + ", " + rule("a", kWait, off) + ", " + rule("a", kWait),
       {"/rules/1/rule_id duplicate_rule_id", "/rules/2/rule_id duplicate_rule_id"}},
      // Sorted by path then code, each pair once.
      {rule("z", kBadWait) + ", " + R"({"enabled": false, "trigger": "gift"})" + ", " + rule("z", kWait),
       {"/rules/0/actions/0/params/ms out_of_range", "/rules/1/name required", "/rules/1/rule_id required",
        "/rules/1/trigger invalid_type", "/rules/2/rule_id duplicate_rule_id"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_issues(document(c.rules)), c.issues) << c.rules;
  // The id "7" is accepted for a draft, unlike "Bad" above.
  checked_document(document(rule("a", kWait) + ", " + rule("7", kBadWait, off)));
  // A null trigger passes in a draft, while a string or an unknown type does not. The name has 80
  // characters, the longest accepted; 81 was refused above.
  checked_document(document(rule("a", kWait) + ", " +
                            rule("b", kBadWait, R"("enabled": false, "trigger": null, "name": ")" + std::string(80, 'x') + "\"")));
}

TEST(CheckProfileDocument, WholeDocumentRefusalDropsIssuesOfDisabledRules) {
  // An issue of the whole profile makes the compiler refuse it with every issue it found.
  std::string games;
  // Builds g0 to g50, which is 51 names and one over the limit.
  for (int i = 0; i < 51; ++i) games += (i ? ", \"g" : "\"g") + std::to_string(i) + "\"";
  const std::string rules = rule("a", kWait) + ", " + rule("b", kBadWait) + ", " +
                            rule("c", kBadWait, R"("enabled": false)");
  // The bad wait of rule 1 is listed, but the same one in disabled rule 2 is not. The games issue
  // comes last although its path sorts before /global_cooldown_ms, so this list is not in path
  // order.
  EXPECT_EQ(check_issues(document(rules, R"("global_cooldown_ms": 700000, "games": [)" + games + "]")),
            (std::vector<std::string>{"/global_cooldown_ms out_of_range", "/rules/1/actions/0/params/ms out_of_range",
                                      "/games too_many_games"}));
  // A document that is not an object gives one issue and no more.
  EXPECT_EQ(check_issues("[1, 2]").size(), 1U);
}

TEST(CheckProfileDocument, GameLimit) {
  const auto games = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? ", \"g" : "\"g") + std::to_string(i) + "\"";
    return R"("games": [)" + list + "]";
  };
  EXPECT_EQ(checked_document(document(rule("a", kWait), games(50)))["games"].size(), 50U);
  EXPECT_EQ(check_issues(document(rule("a", kWait), games(51))), (std::vector<std::string>{"/games too_many_games"}));
  // Too many games does not hide the rules' issues: the repeated id is still reported beside it.
  EXPECT_EQ(check_issues(document(rule("a", kWait) + ", " + rule("a", kWait), games(51))),
            (std::vector<std::string>{"/games too_many_games", "/rules/1/rule_id duplicate_rule_id"}));
}

TEST(CheckProfileDocument, SizeLimitIsOnTheCheckedText) {
  // Measures the checked text with an empty pad. Each x then adds one byte, so a pad of total -
  // base characters makes the checked text exactly total bytes long. The total must not be below
  // base, as the unsigned difference would wrap.
  const std::size_t base = json::to_text(checked_document(document(rule("a", kWait), R"("pad": "")"))).size();
  const auto with_pad = [&](std::size_t total) {
    return document(rule("a", kWait), R"("pad": ")" + std::string(total - base, 'x') + "\"");
  };
  EXPECT_EQ(json::to_text(checked_document(with_pad(262144))).size(), 262144U);
  // One byte over the limit. The check is called directly because check_issues drops the params,
  // which are compared below.
  auto refused = check_profile_document(json_of(with_pad(262145)), "p-1", 0);
  ASSERT_FALSE(refused.has_value());
  ASSERT_EQ(refused.error().size(), 1U);
  // The empty path points at the document as a whole.
  EXPECT_EQ(refused.error()[0].path, "");
  EXPECT_EQ(refused.error()[0].code, "document_too_large");
  EXPECT_EQ(refused.error()[0].params, json_of(R"({"bytes": 262145, "max_bytes": 262144})"));
}

}  // namespace
}  // namespace document_test
}  // namespace qv::app::live_profiles
