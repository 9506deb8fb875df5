// overlays/kind_actions.cpp - action lookup and the action's condition.
#include "overlays/kind_actions.hpp"

namespace qv::app::overlays {

// Finds an action by exact id and tests its optional condition; the pointer returned refers into
// the kind's own action list and lasts only while that list is unchanged.
const Action* find_action(const Kind& kind, std::string_view id) noexcept {
  for (const Action& action : kind.actions) {
    if (action.id == id) return &action;
  }
  return nullptr;
}

bool action_exists(const Action& action, const ParamMap& effective) {
  return !action.condition || condition_holds(*action.condition, effective);
}

}  // namespace qv::app::overlays
