// rules/models/editor_error.cpp - building editor errors and writing them.
#include "rules/models/editor_error.hpp"

#include <utility>

#include "platform/errors/conversions.hpp"

namespace qv::app::rules {
namespace {

// Turns a failure into the one error shape the editor shows, and that error into JSON. A cloud
// failure goes through the platform's conversion to a command error first, then through
// from_command, and last gains the members found in the answer's details. A details member of the
// wrong type is passed over, so the default set in EditorError stays.
std::optional<std::uint64_t> non_negative(const json::Value& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Reached by numbers held as signed. The unsigned test must come first: 18446744073709551615
  // read as int64 would turn negative and be refused.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

json::OrderedValue or_null(const std::optional<std::uint64_t>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

EditorError EditorError::from_command(const platform::CommandError& error) {
  EditorError out;
  out.code = error.code;
  out.i18n_key = error.i18n_key;
  out.retry_after_ms = error.retry_after_ms;
  return out;
}

EditorError EditorError::from_code(std::string code) {
  return from_command(platform::CommandError::from_code(std::move(code)));
}

EditorError EditorError::superseded() {
  EditorError out;
  // Set directly, not through from_code, so the key stays empty.
  out.code = std::string(kSupersededCode);
  return out;
}

EditorError editor_error_from_auth(platform::AuthError error) {
  const platform::http::ApiError::Api* answer = nullptr;
  if (const auto* api = std::get_if<platform::AuthError::Api>(&error.value)) answer = api->error.api();
  // Copied before error is moved from below, because answer points into error.
  json::Value details = answer ? answer->details : json::Value();
  EditorError out = EditorError::from_command(platform::command_error_from_auth(std::move(error)));
  if (!details.is_object()) return out;
  if (const auto issues = details.find("issues"); issues != details.end() && issues->is_array()) out.issues = *issues;
  if (const auto warnings = details.find("warnings"); warnings != details.end() && warnings->is_array()) {
    out.warnings = *warnings;
  }
  if (const auto version = details.find("current_config_version"); version != details.end()) {
    out.current_config_version = non_negative(*version);
  }
  return out;
}

json::OrderedValue error_json(const EditorError& error) {
  json::OrderedValue out = json::OrderedValue::object();
  // OrderedValue keeps insertion order, so these assignments fix the order of the output.
  out["code"] = error.code;
  out["i18n_key"] = error.i18n_key;
  out["retry_after_ms"] = or_null(error.retry_after_ms);
  out["issues"] = json::to_ordered(error.issues);
  out["warnings"] = json::to_ordered(error.warnings);
  out["current_config_version"] = or_null(error.current_config_version);
  return out;
}

}  // namespace qv::app::rules
