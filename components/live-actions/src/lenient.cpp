// qv/live_actions/lenient.cpp - compiling a raw document rule by rule, and issue paths.
#include "qv/live_actions/compile.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "qv/live_actions/profile_json.hpp"

namespace qv::live_actions {
namespace {

// Compiles a raw profile document so that one unreadable rule doesn't reject the others.
// compile_lenient tries each element of `rules`, compiles the readable ones as a shorter list,
// then adds the unreadable ones back as invalid rules. Since leaving elements out shifts
// positions, the path helpers translate indexes in issues back to those of the original document.
constexpr std::string_view kRulesPrefix = "/rules/";

// An element that failed to parse, with its position in the original array.
struct UnreadElement {
  std::size_t index = 0;
  json::Value value;
  std::string message;
};

InvalidRule unreadable_invalid_rule(const UnreadElement& element) {
  InvalidRule invalid;
  const json::Value& value = element.value;
  if (value.is_object()) {
    const auto id = value.find("rule_id");
    if (id != value.end() && id->is_string()) invalid.rule_id = id->get<std::string>();
    const auto enabled = value.find("enabled");
    // Counts as enabled unless the element holds a literal false; a missing or non-boolean value
    // doesn't disable it.
    invalid.enabled = !(enabled != value.end() && enabled->is_boolean() && !enabled->get<bool>());
  }
  invalid.index = element.index;
  invalid.issues.push_back(Issue{std::string(kRulesPrefix) + std::to_string(element.index), "invalid_type",
                                 json::Value{{"message", element.message}}});
  return invalid;
}

void remap_paths(std::vector<Issue>& issues, std::span<const std::size_t> index_map) {
  for (Issue& issue : issues) issue.path = remap_issue_path(issue.path, index_map);
}

}  // namespace

Issue parse_issue(const json::ReadError& error) {
  return Issue{"", "invalid_type", json::Value{{"message", error.message}}};
}

// Gives 3 for "/rules/3/name" and nothing for "/rules" or "/rules/x".
std::optional<std::size_t> rule_index_of_path(std::string_view path) {
  if (!path.starts_with(kRulesPrefix)) return std::nullopt;
  std::string_view segment = path.substr(kRulesPrefix.size());
  segment = segment.substr(0, segment.find('/'));
  // std::from_chars accepts no plus sign, so one is removed first.
  if (segment.starts_with('+')) segment.remove_prefix(1);
  if (segment.empty()) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(segment.data(), segment.data() + segment.size(), index);
  // Rejects numbers too large for size_t and segments with trailing characters, such as "3a".
  if (error != std::errc() || end != segment.data() + segment.size()) return std::nullopt;
  return index;
}

// If element 1 of three was left out, index_map is {0, 2} and "/rules/1/name" becomes
// "/rules/2/name". Paths outside the rules or beyond the map come back unchanged.
std::string remap_issue_path(std::string_view path, std::span<const std::size_t> index_map) {
  const auto index = rule_index_of_path(path);
  if (!index || *index >= index_map.size()) return std::string(path);
  const std::size_t rest = path.find('/', kRulesPrefix.size());
  std::string out = std::string(kRulesPrefix) + std::to_string(index_map[*index]);
  if (rest != std::string_view::npos) out += path.substr(rest);
  return out;
}

std::expected<CompiledProfile, std::vector<Issue>> compile_lenient(const json::Value& document) {
  std::vector<std::size_t> kept_index;
  std::vector<UnreadElement> unread;
  std::expected<LiveProfile, json::ReadError> profile = std::unexpected(json::ReadError{});

  const auto rules = document.is_object() ? document.find("rules") : document.end();
  if (document.is_object() && rules != document.end() && rules->is_array()) {
    json::Value kept = json::Value::array();
    for (std::size_t i = 0; i < rules->size(); ++i) {
      const json::Value& element = (*rules)[i];
      auto rule = parse_local_rule(element);
      if (rule) {
        kept.push_back(element);
        kept_index.push_back(i);
      } else {
        unread.push_back({i, element, std::move(rule.error().message)});
      }
    }
    json::Value copy = document;
    copy["rules"] = std::move(kept);
    profile = parse_live_profile(copy);
  } else {
    // Without a `rules` array there is nothing to sort out, so the parser judges the document as
    // it is; kept_index stays empty and paths are not remapped.
    profile = parse_live_profile(document);
  }
  if (!profile) return std::unexpected(std::vector<Issue>{parse_issue(profile.error())});

  auto compiled = compile_profile(std::move(*profile));
  if (!compiled) {
    // Errors that reject the whole profile also carry positions in the shortened list.
    remap_paths(compiled.error(), kept_index);
    return std::unexpected(std::move(compiled.error()));
  }
  for (InvalidRule& invalid : compiled->invalid_rules) {
    if (invalid.index < kept_index.size()) invalid.index = kept_index[invalid.index];
    remap_paths(invalid.issues, kept_index);
  }
  // Added after the remapping, because these already hold original indexes and would be shifted
  // wrongly. The invalid rule is built first, as the next step moves the value away.
  for (UnreadElement& element : unread) {
    compiled->invalid_rules.push_back(unreadable_invalid_rule(element));
    compiled->unreadable_rules.push_back(UnreadableRule{element.index, std::move(element.value)});
  }
  // Restores document order across both groups; a stable sort keeps entries with the same index in
  // the order they were added.
  std::stable_sort(compiled->invalid_rules.begin(), compiled->invalid_rules.end(),
                   [](const InvalidRule& a, const InvalidRule& b) { return a.index < b.index; });
  return compiled;
}

}  // namespace qv::live_actions
