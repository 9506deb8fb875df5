// rules/services/payload_checks.cpp - game id form and payload size.
#include "rules/services/payload_checks.hpp"

#include "qv/text/ids.hpp"

namespace qv::app::rules {
namespace {

EditorError validation_failed() { return EditorError::from_code("COMMON_VALIDATION_FAILED"); }

}  // namespace

std::uint64_t compact_json_bytes(const json::Value& value) {
  // nlohmann's compact dump writes UTF-8 as it is and escapes only '"', '\\' and control characters.
  return value.dump().size();
}

std::expected<void, EditorError> validate_game_id(std::string_view game_id) {
  if (!text::Uuid::parse_canonical(game_id)) return std::unexpected(validation_failed());
  return {};
}

std::expected<void, EditorError> check_rules_payload(const json::Value& rules) {
  if (!rules.is_array()) return std::unexpected(validation_failed());
  if (compact_json_bytes(rules) > kMaxPayloadBytes) {
    return std::unexpected(EditorError::from_code("COMMON_PAYLOAD_TOO_LARGE"));
  }
  return {};
}

std::expected<void, EditorError> check_test_event(const json::Value& event) {
  if (compact_json_bytes(event) > kMaxPayloadBytes) {
    return std::unexpected(EditorError::from_code("COMMON_PAYLOAD_TOO_LARGE"));
  }
  if (!event.is_object()) return std::unexpected(validation_failed());
  return {};
}

}  // namespace qv::app::rules
