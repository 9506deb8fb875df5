// qv/live_actions/params.hpp - reading one action's parameters and recording what is wrong.
//
// A `ParamContext` wraps an action's `params`, its base path ("/rules/<i>/actions/<j>") and the
// action's own issues. Each reader returns the value, the default when the parameter is absent
// and not required, or none after recording an issue at "<base>/params/<name>". Numbers are
// accepted in any JSON form as long as they are integral and below 9e15 in magnitude.
//
// Lives on: the calling thread (a short-lived value inside one validation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/live_actions/validated_action.hpp"
#include "qv/live_actions/issue.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

class ParamContext {
 public:
  ParamContext(const Params& params, std::string base_path);

  // The position of the option named (case counts); the first option when absent.
  // Issues: invalid_type {"expected": "string"}, invalid_enum {"allowed": [options]}.
  [[nodiscard]] std::optional<std::size_t> get_select_param(std::string_view name,
                                                            std::span<const std::string_view> options);
  // "policy" over default, wait, interrupt, duck.
  [[nodiscard]] std::optional<StepPolicy> get_policy_param();
  // The text as written; empty when absent and not required.
  // Issues: required {}, invalid_type {"expected": "string"}, text_length {"min", "max"} (characters).
  [[nodiscard]] std::optional<std::string> get_text_param(std::string_view name, bool required, std::uint32_t min,
                                                          std::uint32_t max);
  // False when absent. Issue: invalid_type {"expected": "boolean"}.
  [[nodiscard]] std::optional<bool> get_bool_param(std::string_view name);
  // Issues: required {}, invalid_type {"expected": "integer"}, out_of_range {"min", "max"}.
  [[nodiscard]] std::optional<std::int64_t> get_int_param(std::string_view name, bool required,
                                                          std::int64_t default_value, std::int64_t min,
                                                          std::int64_t max);
  [[nodiscard]] std::optional<std::uint32_t> get_u32_param(std::string_view name, bool required,
                                                           std::uint32_t default_value, std::uint32_t min,
                                                           std::uint32_t max);
  // A screen coordinate in -100000..100000; -1 (no position) when absent and not required.
  [[nodiscard]] std::optional<std::int32_t> get_coord_param(std::string_view name, bool required);

  // Records an issue at "<base>" followed by `suffix` ("/params/keys", "/action_key", or empty).
  void add_issue(std::string_view suffix, std::string_view code, json::Value params = json::Value::object());
  void add_param_issue(std::string_view name, std::string_view code, json::Value params = json::Value::object());

  [[nodiscard]] bool has_issues() const noexcept { return !issues_.empty(); }
  [[nodiscard]] std::vector<Issue> take_issues() { return std::move(issues_); }

 private:
  const Params& params_;
  std::string base_path_;
  std::vector<Issue> issues_;
};

}  // namespace qv::live_actions
