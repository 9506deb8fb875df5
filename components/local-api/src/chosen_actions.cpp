// qv/local_api/chosen_actions.cpp - the JSON of the actions a game's rules chose.
#include "qv/local_api/chosen_actions.hpp"

#include <variant>

namespace qv::local_api {

json::Value action_json(const DispatchedAction& action) {
  // Members added in key order at the end, with no initializer lists: those copy every value once more.
  json::Value params(json::Value::value_t::object);
  auto& param_members = params.get_ref<json::Value::object_t&>();
  action.params.for_each([&param_members](const std::string& name, const live_actions::ParamValue& param) {
    param_members.emplace_hint(param_members.end(), name,
                               std::visit([](const auto& held) { return json::Value(held); }, param.value));
  });
  json::Value out(json::Value::value_t::object);
  auto& members = out.get_ref<json::Value::object_t&>();
  members.emplace_hint(members.end(), "action_key", action.action_key);
  members.emplace_hint(members.end(), "params", std::move(params));
  members.emplace_hint(members.end(), "repeat", action.repeat);
  members.emplace_hint(members.end(), "rule_id", action.rule_id);
  return out;
}

const json::Value& ChosenActions::json() const {
  json_once_.run([this] {
    json::Value listed(json::Value::value_t::array);
    auto& items = listed.get_ref<json::Value::array_t&>();
    items.reserve(actions_.size());
    for (const DispatchedAction& action : actions_) items.push_back(action_json(action));
    json_ = std::move(listed);
  });
  return json_;
}

}  // namespace qv::local_api
