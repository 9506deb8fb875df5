// live_profiles/services/document.cpp - stamping, compiling and limiting a profile document.
#include "live_profiles/services/document.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/draft.hpp"
#include "qv/live_actions/profile_json.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::live_profiles {
namespace {

using live_actions::Issue;

// Turns a submitted profile document into the form to store, or into the list of issues that
// refuse it. `check_profile_document` stamps the identity, copies the raw rules, compiles
// leniently, gathers issues, and only then serialises the compiled profile and measures it. The
// raw copy ties the steps together: the compiler reports skipped rules by index, and those indexes
// are looked up in it both to judge the rules and to put them back.
void stamp(json::Value& document, const std::string& profile_id, std::int64_t base_version) {
  if (!document.is_object()) return;
  // Overwrites any id and version the document brought along, so the caller's arguments win.
  document["profile_id"] = profile_id;
  document["profile_version"] = base_version;
  const auto name = document.find("name");
  if (name != document.end() && name->is_string()) *name = std::string(text::trim(name->get_ref<const std::string&>()));
}

// Anything that is not an array becomes an empty one, so later code can index and loop without
// checking the type again.
json::Value rules_of(const json::Value& document) {
  if (!document.is_object()) return json::Value::array();
  const auto rules = document.find("rules");
  return rules != document.end() && rules->is_array() ? *rules : json::Value::array();
}

std::optional<Issue> games_issue(const json::Value& document) {
  if (!document.is_object()) return std::nullopt;
  const auto games = document.find("games");
  // Exactly `kMaxGames` games pass. A missing or non-array `games` raises no issue here.
  if (games == document.end() || !games->is_array() || games->size() <= kMaxGames) return std::nullopt;
  return Issue{"/games", "too_many_games", json::Value{{"max", kMaxGames}}};
}

std::vector<Issue> rule_issues(const live_actions::CompiledProfile& compiled, const json::Value& rules) {
  std::vector<Issue> issues;
  for (const live_actions::InvalidRule& skipped : compiled.invalid_rules) {
    // A null value stands in for an index past the end. The conditional yields a temporary, which
    // the reference keeps alive for this pass of the loop.
    const json::Value& rule = skipped.index < rules.size() ? rules[skipped.index] : json::Value();
    if (!live_actions::is_disabled_rule(rule)) {
      issues.insert(issues.end(), skipped.issues.begin(), skipped.issues.end());
      continue;
    }
    // A disabled rule is held only to the draft checks, so the compiler's own issues for it are
    // not reported.
    auto draft = live_actions::draft_rule_issues(rule, skipped.index);
    issues.insert(issues.end(), std::make_move_iterator(draft.begin()), std::make_move_iterator(draft.end()));
  }
  auto repeated = live_actions::duplicate_rule_id_issues(rules);
  issues.insert(issues.end(), std::make_move_iterator(repeated.begin()), std::make_move_iterator(repeated.end()));
  // `std::unique` drops only neighbours, so equal path and code pairs must first be sorted
  // together; the stable sort keeps the first one found. Paths compare as text, so "/rules/10"
  // comes before "/rules/2".
  std::stable_sort(issues.begin(), issues.end(), [](const Issue& a, const Issue& b) {
    if (a.path != b.path) return a.path < b.path;
    return a.code < b.code;
  });
  issues.erase(std::unique(issues.begin(), issues.end(),
                           [](const Issue& a, const Issue& b) { return a.path == b.path && a.code == b.code; }),
               issues.end());
  return issues;
}

// The written rules with every skipped rule's own element back at its place: readable skipped rules
// take the place of their normalised form, unreadable ones the place the reader left out.
void put_back_skipped(json::Value& written, const live_actions::CompiledProfile& compiled, const json::Value& rules) {
  if (!written.is_object()) return;
  const auto out_rules = written.find("rules");
  if (out_rules == written.end() || !out_rules->is_array()) return;
  std::unordered_set<std::size_t> skipped;
  for (const auto& rule : compiled.invalid_rules) skipped.insert(rule.index);
  std::unordered_set<std::size_t> unreadable;
  for (const auto& rule : compiled.unreadable_rules) unreadable.insert(rule.index);
  json::Value merged = json::Value::array();
  std::size_t next_written = 0;
  // Walks the submitted rules with a second index into the written ones. With A, B, C, D
  // submitted, B skipped but readable and C skipped and unreadable, the written rules are A', B',
  // D' and the result is A', B, C, D'.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const bool readable = !unreadable.contains(i);
    if (skipped.contains(i)) {
      merged.push_back(rules[i]);
    } else if (next_written < out_rules->size()) {
      merged.push_back(std::move((*out_rules)[next_written]));
    }
    // An unreadable rule has no written element, so the index stays; advancing it would shift each
    // later rule by one.
    if (readable) ++next_written;
  }
  for (; next_written < out_rules->size(); ++next_written) merged.push_back(std::move((*out_rules)[next_written]));
  *out_rules = std::move(merged);
}

}  // namespace

std::expected<CheckedDocument, std::vector<Issue>> check_profile_document(json::Value document,
                                                                          const std::string& profile_id,
                                                                          std::int64_t base_version) {
  stamp(document, profile_id, base_version);
  const json::Value rules = rules_of(document);
  // Worked out before compiling because both the failed and the successful compile report it.
  const std::optional<Issue> too_many_games = games_issue(document);

  auto compiled = live_actions::compile_lenient(document);
  if (!compiled) {
    std::vector<Issue> issues;
    for (Issue& issue : compiled.error()) {
      if (live_actions::rule_issue_applies(rules, issue.path)) issues.push_back(std::move(issue));
    }
    if (too_many_games) issues.push_back(*too_many_games);
    return std::unexpected(std::move(issues));
  }

  std::vector<Issue> issues;
  if (too_many_games) issues.push_back(*too_many_games);
  auto found = rule_issues(*compiled, rules);
  issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  if (!issues.empty()) return std::unexpected(std::move(issues));

  // Serialising gives the normalised form, so skipped rules that raised no issue, such as disabled
  // drafts, must be put back as submitted.
  json::Value checked = live_actions::serialize_live_profile(compiled->profile);
  put_back_skipped(checked, *compiled, rules);
  // Measured after the put-back, so restored rules count towards the limit. A size equal to the
  // limit passes.
  const std::size_t bytes = json::to_text(checked).size();
  if (bytes > kMaxDocumentBytes) {
    return std::unexpected(std::vector<Issue>{
        Issue{"", "document_too_large", json::Value{{"bytes", bytes}, {"max_bytes", kMaxDocumentBytes}}}});
  }
  // `compiled` is moved only here, since the steps above still read its profile and indexes.
  return CheckedDocument{std::move(checked), std::move(*compiled)};
}

}  // namespace qv::app::live_profiles
