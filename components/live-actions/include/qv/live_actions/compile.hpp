// qv/live_actions/compile.hpp - compiling a live profile, strictly or rule by rule.
//
// `compile_profile` validates a parsed profile: an issue of the profile as a whole rejects it
// with every issue found; an issue under "/rules/<n>" only leaves that rule out. `compile_lenient`
// takes the raw document, reads its rules one by one (a rule that cannot be read is listed as
// invalid and unreadable, the others keep their document indices) and compiles what it read.
// Compilation runs once per profile change, off the orchestrator's thread.
//
// Lives on: any thread (pure functions).
// Errors: a rejection is the list of issues, never a partial profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/error.hpp"
#include "qv/json/value.hpp"
#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/issue.hpp"
#include "qv/live_actions/profile.hpp"
#include "qv/live_actions/rule.hpp"
#include "qv/live_actions/rule_state.hpp"

namespace qv::live_actions {

[[nodiscard]] std::expected<CompiledProfile, std::vector<Issue>> compile_profile(LiveProfile profile);
[[nodiscard]] std::expected<CompiledProfile, std::vector<Issue>> compile_lenient(const json::Value& document);

// The issue of a document that cannot be read: empty path, code "invalid_type", and the reader's
// text under "message".
[[nodiscard]] Issue parse_issue(const json::ReadError& error);

// The rule index of "/rules/<n>..." ("+7" counts as 7); none for any other path.
[[nodiscard]] std::optional<std::size_t> rule_index_of_path(std::string_view path);
// "/rules/<n>/rest" becomes "/rules/<index_map[n]>/rest" when n is inside the map.
[[nodiscard]] std::string remap_issue_path(std::string_view path, std::span<const std::size_t> index_map);

// The `Rule`s of every rule not listed as invalid, texts of "tts.say" and "text.type" actions
// with their placeholders normalised.
[[nodiscard]] std::vector<Rule> config_rules(const std::vector<LocalRule>& rules,
                                             const std::vector<InvalidRule>& invalid);

// A shadow of every enabled rule whose own cooldown is still running at `now_ms`: same id, trigger
// and priority, no cooldown and one empty action. Matching an event against the shadows tells
// which cooling rules the event would have fired.
[[nodiscard]] std::vector<Rule> cooling_shadow_rules(const std::vector<Rule>& rules,
                                                     const RuleCooldowns& last_fired_ms,
                                                     std::int64_t now_ms);

}  // namespace qv::live_actions
