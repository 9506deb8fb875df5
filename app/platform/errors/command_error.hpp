// platform/errors/command_error.hpp - the one error object every UI command answers with.
//
// A `CommandError` carries a stable code ("COMMON_INTERNAL", "NETWORK", "AUTH_TOKEN_INVALID"), the
// translation key the UI shows ("errors:" followed by the code unless a constructor names another),
// and what a cloud error adds: a retry delay, field details and a reason. Back-end texts never
// travel in it. It crosses to the UI as a free JSON value, so its keys arrive sorted:
//   {"code":"COMMON_INTERNAL","i18n_key":"errors:COMMON_INTERNAL","retry_after_ms":null}
// "fields" appears only when the list is not empty, "reason" only when set; "retry_after_ms" is
// always there, null when unset.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::platform {

// One validation detail; JSON {"field", "param", "rule"}, all strings.
struct FieldError {
  std::string field;  // the offending input field
  std::string rule;   // the rule it broke, e.g. "required"
  std::string param;  // the rule's parameter, or empty

  friend bool operator==(const FieldError&, const FieldError&) = default;
};

constexpr auto json_shape(std::type_identity<FieldError>) {
  return json::record<FieldError>("FieldError", json::field("field", &FieldError::field),
                                  json::field("rule", &FieldError::rule), json::field("param", &FieldError::param));
}

struct CommandError {
  std::string code;
  std::string i18n_key;
  std::optional<std::uint64_t> retry_after_ms;  // only ever set from a cloud error
  std::vector<FieldError> fields;
  std::optional<std::string> reason;  // machine-readable, from a cloud error's details

  // `code` with the key "errors:" + code; nothing else set. The code is not checked.
  [[nodiscard]] static CommandError from_code(std::string code);
  // `code` with the given key, for shared texts ("NETWORK" with "common:toast.offline").
  [[nodiscard]] static CommandError with_key(std::string code, std::string key);
  // The same error with its field list replaced by `fields`.
  [[nodiscard]] static CommandError with_fields(CommandError error, std::vector<FieldError> fields);

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The JSON form described above; `json::to_value(error)` uses it.
void to_json(json::Value& out, const CommandError& error);

}  // namespace qv::app::platform
