// rules/models/editor_error.hpp - the error every rules-editor command rejects with.
//
// Six members, always present, in this order: `code`, `i18n_key` ("errors:" + code, except the
// empty key of "SUPERSEDED"), `retry_after_ms` (or null), `issues` and `warnings` (arrays, empty
// unless the cloud's details carried them) and `current_config_version` (or null). A cloud
// failure keeps what the editor can show: the converted code and delay (conversions.hpp), and the
// details' `issues`, `warnings` and `current_config_version` when the details are an object.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors/auth_error.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"

namespace qv::app::rules {

inline constexpr std::string_view kSupersededCode = "SUPERSEDED";

struct EditorError {
  std::string code;
  std::string i18n_key;
  std::optional<std::uint64_t> retry_after_ms;
  json::Value issues = json::Value::array();
  json::Value warnings = json::Value::array();
  std::optional<std::uint64_t> current_config_version;

  // Code, key and delay of `error`; its fields and reason are not carried over.
  [[nodiscard]] static EditorError from_command(const platform::CommandError& error);
  // `from_command(CommandError::from_code(code))`.
  [[nodiscard]] static EditorError from_code(std::string code);
  // The loser of a newer validation or preview.
  [[nodiscard]] static EditorError superseded();

  friend bool operator==(const EditorError&, const EditorError&) = default;
};

// The converted failure of a cloud call, with the editor's members taken from an answer's details.
[[nodiscard]] EditorError editor_error_from_auth(platform::AuthError error);

// The JSON form above (found by the command bridge through argument-dependent lookup).
[[nodiscard]] json::OrderedValue error_json(const EditorError& error);

}  // namespace qv::app::rules
