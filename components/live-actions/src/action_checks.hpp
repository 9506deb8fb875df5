// qv/live_actions/action_checks.hpp - the per-action checks of the profile validator.
//
// Lives on: any thread (pure functions).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "qv/keys_inject/error.hpp"
#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/params.hpp"
#include "qv/live_actions/profile.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

// The choices of an action's "start" and of a click's "button", for the checks and the catalogue.
inline constexpr std::array<std::string_view, 2> kStarts = {"after_previous", "with_previous"};
inline constexpr std::array<std::string_view, 3> kButtons = {"left", "right", "middle"};

// Reads the action's parameters into a checked step, recording every problem in `context`; none when the
// action has a problem (the context then holds at least one issue).
[[nodiscard]] std::optional<ActionSpec> check_action(const Action& action, const TargetSpec& target,
                                                     ParamContext& context);

// Records an error of the input component as an issue of the action.
void input_error_issue(const keys_inject::InputActionError& error, ParamContext& context);

}  // namespace qv::live_actions
