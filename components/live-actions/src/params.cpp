// qv/live_actions/params.cpp - the parameter readers of one action.
#include "qv/live_actions/params.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "qv/text/utf8.hpp"

namespace qv::live_actions {
namespace {

constexpr double kMaxIntegralMagnitude = 9e15;
constexpr std::array<std::string_view, 4> kPolicies = {"default", "wait", "interrupt", "duck"};

json::Value range_params(std::int64_t min, std::int64_t max) { return json::Value{{"max", max}, {"min", min}}; }

// The integer a parameter holds when it is an integral number of magnitude below 9e15.
std::optional<std::int64_t> integral_value(const ParamValue& param) {
  if (const auto* u = std::get_if<std::uint64_t>(&param.value)) {
    if (static_cast<double>(*u) >= kMaxIntegralMagnitude) return std::nullopt;
    return static_cast<std::int64_t>(*u);
  }
  if (const auto* i = std::get_if<std::int64_t>(&param.value)) {
    if (std::fabs(static_cast<double>(*i)) >= kMaxIntegralMagnitude) return std::nullopt;
    return *i;
  }
  if (const auto* d = std::get_if<double>(&param.value)) {
    if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) >= kMaxIntegralMagnitude) return std::nullopt;
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

}  // namespace

ParamContext::ParamContext(const Params& params, std::string base_path)
    : params_(params), base_path_(std::move(base_path)) {}

void ParamContext::add_issue(std::string_view suffix, std::string_view code, json::Value params) {
  issues_.push_back(Issue{base_path_ + std::string(suffix), code, std::move(params)});
}

void ParamContext::add_param_issue(std::string_view name, std::string_view code, json::Value params) {
  add_issue("/params/" + std::string(name), code, std::move(params));
}

std::optional<std::size_t> ParamContext::get_select_param(std::string_view name,
                                                          std::span<const std::string_view> options) {
  const auto found = params_.find(std::string(name));
  if (found == params_.end()) return 0;
  const std::string* text = found->second.text();
  if (text == nullptr) {
    add_param_issue(name, "invalid_type", json::Value{{"expected", "string"}});
    return std::nullopt;
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] == *text) return i;
  }
  json::Value allowed = json::Value::array();
  for (std::string_view option : options) allowed.push_back(std::string(option));
  add_param_issue(name, "invalid_enum", json::Value{{"allowed", std::move(allowed)}});
  return std::nullopt;
}

std::optional<StepPolicy> ParamContext::get_policy_param() {
  const auto index = get_select_param("policy", kPolicies);
  if (!index) return std::nullopt;
  return static_cast<StepPolicy>(*index);
}

std::optional<std::string> ParamContext::get_text_param(std::string_view name, bool required, std::uint32_t min,
                                                        std::uint32_t max) {
  const auto found = params_.find(std::string(name));
  if (found == params_.end()) {
    if (!required) return std::string();
    add_param_issue(name, "required");
    return std::nullopt;
  }
  const std::string* text = found->second.text();
  if (text == nullptr) {
    add_param_issue(name, "invalid_type", json::Value{{"expected", "string"}});
    return std::nullopt;
  }
  const std::size_t chars = text::scalar_count(*text);
  if (chars < min || chars > max) {
    add_param_issue(name, "text_length", range_params(min, max));
    return std::nullopt;
  }
  return *text;
}

std::optional<bool> ParamContext::get_bool_param(std::string_view name) {
  const auto found = params_.find(std::string(name));
  if (found == params_.end()) return false;
  const bool* value = found->second.boolean();
  if (value == nullptr) {
    add_param_issue(name, "invalid_type", json::Value{{"expected", "boolean"}});
    return std::nullopt;
  }
  return *value;
}

std::optional<std::int64_t> ParamContext::get_int_param(std::string_view name, bool required,
                                                        std::int64_t default_value, std::int64_t min,
                                                        std::int64_t max) {
  const auto found = params_.find(std::string(name));
  if (found == params_.end()) {
    if (!required) return default_value;
    add_param_issue(name, "required");
    return std::nullopt;
  }
  const auto value = integral_value(found->second);
  if (!value) {
    add_param_issue(name, "invalid_type", json::Value{{"expected", "integer"}});
    return std::nullopt;
  }
  if (*value < min || *value > max) {
    add_param_issue(name, "out_of_range", range_params(min, max));
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> ParamContext::get_u32_param(std::string_view name, bool required,
                                                         std::uint32_t default_value, std::uint32_t min,
                                                         std::uint32_t max) {
  const auto value = get_int_param(name, required, default_value, min, max);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::int32_t> ParamContext::get_coord_param(std::string_view name, bool required) {
  const auto value = get_int_param(name, required, -1, -100000, 100000);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

}  // namespace qv::live_actions
