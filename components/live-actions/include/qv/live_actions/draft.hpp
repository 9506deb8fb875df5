// qv/live_actions/draft.hpp - the checks a disabled rule (a draft) must pass to be stored.
//
// A rule whose "enabled" is the JSON value false is a draft: it may be incomplete, but its
// identity must hold: an id of 1 to 64 characters ("^[a-z0-9][a-z0-9_-]{0,63}$"), a name of at
// most 80 characters, a known trigger type when it has a trigger, and no id given twice in the
// document. These work on the raw rule elements, so they also judge rules the reader could not read.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/live_actions/issue.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kDraftNameMaxChars = 80;
inline constexpr std::string_view kRuleIdPattern = "^[a-z0-9][a-z0-9_-]{0,63}$";

// True exactly when `rule` is an object whose "enabled" is false.
[[nodiscard]] bool is_disabled_rule(const json::Value& rule);

// The draft tests of the rule at `index`: at most one issue each for its id, name and trigger.
[[nodiscard]] std::vector<Issue> draft_rule_issues(const json::Value& rule, std::size_t index);

// A "duplicate_rule_id" issue for every rule whose string "rule_id" an earlier rule already has;
// `rules` is the document's rule array (anything else has no rules).
[[nodiscard]] std::vector<Issue> duplicate_rule_id_issues(const json::Value& rules);

// False exactly when `path` points into a rule of `rules` that is disabled ("/rules/<n>..." with a
// decimal n inside the array): such an issue is the draft's own business.
[[nodiscard]] bool rule_issue_applies(const json::Value& rules, std::string_view path);

}  // namespace qv::live_actions
