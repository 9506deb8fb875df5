// platform/errors/conversions.cpp - PlatformError and AuthError to CommandError.
#include "platform/errors/conversions.hpp"

#include <utility>

#include "platform/errors/error_catalog.hpp"
#include "qv/log/log.hpp"

namespace qv::app::platform {
namespace {

constexpr log::Target kLog{"platform.errors"};

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

// A string as itself, a number as its JSON text; nothing for any other value.
std::optional<std::string> text_or_number(const json::Value& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

CommandError from_cloud_answer(http::ApiError::Api answer) {
  CommandError out = CommandError::from_code(checked_error_code(std::move(answer.code)));
  out.retry_after_ms = answer.retry_after_ms;
  out.fields = cloud_field_errors(answer.details);
  out.reason = cloud_reason(answer.details);
  return out;
}

}  // namespace

std::vector<FieldError> cloud_field_errors(const json::Value& details) {
  std::vector<FieldError> fields;
  if (!details.is_object()) return fields;
  const auto list = details.find("fields");
  if (list == details.end() || !list->is_array()) return fields;
  for (const json::Value& element : *list) {
    if (!element.is_object()) continue;
    std::optional<std::string> field = text_or_number(element, "field");
    std::optional<std::string> rule = text_or_number(element, "rule");
    if (!field || !rule) continue;
    fields.push_back({std::move(*field), std::move(*rule), text_or_number(element, "param").value_or("")});
  }
  return fields;
}

std::optional<std::string> cloud_reason(const json::Value& details) {
  if (!details.is_object()) return std::nullopt;
  const auto reason = details.find("reason");
  if (reason == details.end() || !reason->is_string()) return std::nullopt;
  return reason->get<std::string>();
}

CommandError command_error_from_platform(PlatformError error) {
  kLog.error("ipc.internal_error", {{"error", error.display()}});
  return CommandError::from_code("COMMON_INTERNAL");
}

CommandError command_error_from_auth(AuthError error) {
  return std::visit(Overloaded{
                        [](AuthError::NotLoggedIn) { return CommandError::from_code("AUTH_TOKEN_INVALID"); },
                        [](AuthError::SessionEnded& ended) { return CommandError::from_code(std::move(ended.code)); },
                        [](AuthError::Validation& failed) {
                          return CommandError::with_key("COMMON_VALIDATION_FAILED", std::move(failed.key));
                        },
                        [](AuthError::Field& failed) {
                          return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                                           {FieldError{std::move(failed.field), std::move(failed.rule),
                                                                       std::move(failed.param).value_or("")}});
                        },
                        [](AuthError::Api& failed) {
                          if (failed.error.network_failure() != nullptr) {
                            return CommandError::with_key("NETWORK", "common:toast.offline");
                          }
                          return from_cloud_answer(std::get<http::ApiError::Api>(std::move(failed.error.value)));
                        },
                        [](AuthError::Local& failed) {
                          kLog.error("auth.local_error", {{"error", failed.message}});
                          return CommandError::from_code("COMMON_INTERNAL");
                        },
                    },
                    error.value);
}

}  // namespace qv::app::platform
