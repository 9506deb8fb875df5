// qv/live_actions/action_checks.hpp - the per-action checks of the profile validator.
//
// Lives on: any thread (pure functions).
#pragma once

#include <optional>

#include "qv/keys_inject/error.hpp"
#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/params.hpp"
#include "qv/live_actions/profile.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

// Reads the action's parameters into a checked step, recording every problem in `context`; none when the
// action has a problem (the context then holds at least one issue).
[[nodiscard]] std::optional<ActionSpec> check_action(const Action& action, const TargetSpec& target,
                                                     ParamContext& context);

// Records an error of the input component as an issue of the action.
void input_error_issue(const keys_inject::InputActionError& error, ParamContext& context);

}  // namespace qv::live_actions
