// qv/live_actions/validate.hpp - checking a live profile and typing its actions.
//
// `validate_profile` checks every limit of the document and of the action vocabulary and never
// stops at the first problem: each finding is an `Issue`. Every action that passes becomes an
// `ActionSpec`. Key texts are read with the input component's parser and every input action is
// checked once more by the input component's own validator, so that a compiled input step is one
// the input backend accepts. Two checks guard input and files that come with imported profiles:
// a "text.type" text that holds a template variable (viewer text) needs a specific target
// application ("variable_text_needs_target"), and a sound file on a network share ("\\server" or
// "//server") is refused ("network_path").
//
// Lives on: any thread (pure functions).
#pragma once

#include <string_view>
#include <vector>

#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/issue.hpp"
#include "qv/live_actions/profile.hpp"

namespace qv::live_actions {

struct Validation {
  // One entry per rule in document order: the checked forms of its actions that raised no issue.
  std::vector<std::vector<ActionSpec>> action_specs;
  // Every issue in the order found.
  std::vector<Issue> issues;
};

[[nodiscard]] Validation validate_profile(const LiveProfile& profile);

// True for "/..." and for a drive path ("C:\...", "c:/..."); false for anything else, network
// shares included.
[[nodiscard]] bool is_absolute_path(std::string_view path) noexcept;
// True when the path starts with two separators ("\\server\share", "//server/share").
[[nodiscard]] bool is_network_path(std::string_view path) noexcept;

}  // namespace qv::live_actions
