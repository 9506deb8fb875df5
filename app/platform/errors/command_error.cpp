// platform/errors/command_error.cpp - CommandError's constructors and JSON form.
#include "platform/errors/command_error.hpp"

#include <utility>

#include "qv/json/writer.hpp"

namespace qv::app::platform {

CommandError CommandError::from_code(std::string code) {
  std::string key = "errors:" + code;
  return with_key(std::move(code), std::move(key));
}

CommandError CommandError::with_key(std::string code, std::string key) {
  return CommandError{std::move(code), std::move(key), std::nullopt, {}, std::nullopt};
}

CommandError CommandError::with_fields(CommandError error, std::vector<FieldError> fields) {
  error.fields = std::move(fields);
  return error;
}

void to_json(json::Value& out, const CommandError& error) {
  out = json::Value::object();
  out["code"] = error.code;
  out["i18n_key"] = error.i18n_key;
  out["retry_after_ms"] = error.retry_after_ms ? json::Value(*error.retry_after_ms) : json::Value(nullptr);
  if (!error.fields.empty()) {
    out["fields"] = json::to_sorted(json::write(error.fields));
  }
  if (error.reason) {
    out["reason"] = *error.reason;
  }
}

}  // namespace qv::app::platform
