// overlays/kind_actions.hpp - looking up a kind's actions and testing whether one exists.
//
// An action exists for an overlay while its `if` condition holds for the overlay's effective
// parameters; its `when` (the source states in which the screen offers it) only guides the UI and
// is not tested here.
//
// Lives on: any thread (pure functions).
#pragma once

#include <string_view>

#include "overlays/manifest.hpp"
#include "overlays/params.hpp"

namespace qv::app::overlays {

// The first action of the kind with this id, or null.
[[nodiscard]] const Action* find_action(const Kind& kind, std::string_view id) noexcept;

// True when the action has no `if`, or its `if` holds for these effective parameters.
[[nodiscard]] bool action_exists(const Action& action, const ParamMap& effective);

}  // namespace qv::app::overlays
