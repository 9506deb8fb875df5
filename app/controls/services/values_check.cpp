// controls/services/values_check.cpp - game id form and the values' keys.
#include "controls/services/values_check.hpp"

#include <string>

namespace qv::app::controls {
namespace {

using platform::CommandError;
using platform::FieldError;

CommandError field_error(std::string field, std::string rule, std::string param) {
  return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                   {FieldError{std::move(field), std::move(rule), std::move(param)}});
}

bool valid_key(std::string_view key) {
  // The empty test must precede key[0]. 48 is the leading letter plus the 47 further characters of
  // kValueKeyPattern; the pattern is just reported, not evaluated, so a change to either must be
  // made in both.
  if (key.empty() || key.size() > 48 || key[0] < 'a' || key[0] > 'z') return false;
  for (const char c : key) {
    // Explicit ranges keep the locale out of it, and the bytes of a non-ASCII letter fall outside
    // them.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::expected<text::Uuid, CommandError> check_game_id(std::string_view game_id) {
  auto parsed = text::Uuid::parse_canonical(game_id);
  if (!parsed) return std::unexpected(CommandError::from_code("COMMON_VALIDATION_FAILED"));
  return *parsed;
}

std::expected<void, CommandError> check_values(const json::Value& values) {
  if (!values.is_object()) return std::unexpected(field_error("values", "object", ""));
  // The count is checked before the keys, so an object that is too large and also has a bad key
  // reports "max".
  if (values.size() > kMaxValueKeys) return std::unexpected(field_error("values", "max", std::to_string(kMaxValueKeys)));
  // A Value's object keeps its keys in ascending byte order.
  for (auto it = values.begin(); it != values.end(); ++it) {
    // The reported field is the offending key itself, so an empty key gives an empty field name.
    if (!valid_key(it.key())) return std::unexpected(field_error(it.key(), "key", std::string(kValueKeyPattern)));
  }
  return {};
}

}  // namespace qv::app::controls
