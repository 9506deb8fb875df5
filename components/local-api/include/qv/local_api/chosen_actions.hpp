// qv/local_api/chosen_actions.hpp - the actions a game's rules chose for one event.
//
// The dispatcher keeps them as they came out of the evaluation and shares them between the game's
// feed entry and the dispatch summary; their JSON array is made once, by the first reader (a
// WebSocket message, a poll, the UI feed), not on the dispatch path.
//
// Lives on: any thread (immutable once made; the JSON is built once).
#pragma once
#include <memory>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/local_api/built_once.hpp"
#include "qv/local_api/rule_evaluation.hpp"

namespace qv::local_api {

// The action object of a game's copy: "action_key", "params", "repeat", "rule_id".
[[nodiscard]] json::Value action_json(const DispatchedAction& action);

class ChosenActions {
 public:
  explicit ChosenActions(std::vector<DispatchedAction> actions) : actions_(std::move(actions)) {}

  [[nodiscard]] const std::vector<DispatchedAction>& list() const noexcept { return actions_; }
  // The "actions" array of the game's copy.
  [[nodiscard]] const json::Value& json() const;

 private:
  std::vector<DispatchedAction> actions_;
  BuiltOnce json_once_;
  mutable json::Value json_;
};

using SharedActions = std::shared_ptr<const ChosenActions>;

}  // namespace qv::local_api
