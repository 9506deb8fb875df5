// rules/services/payload_checks.hpp - the tests an editor command runs before it sends anything.
//
// A game id passes only in the lower-case canonical UUID form (8-4-4-4-12 digits 0-9 and letters
// a-f), since it goes into the request path unchanged. Rules and test events are bounded by the
// size of their compact JSON text: no whitespace between tokens, non-ASCII characters written as
// they are, only the quotation mark, the backslash and control characters escaped; the bound of
// 1,048,576 bytes itself passes.
//
// Lives on: any thread (pure functions).
// Errors: EditorError "COMMON_VALIDATION_FAILED" or "COMMON_PAYLOAD_TOO_LARGE".
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qv/json/value.hpp"
#include "rules/models/editor_error.hpp"

namespace qv::app::rules {

inline constexpr std::uint64_t kMaxPayloadBytes = 1'048'576;

// The byte length of `value`'s compact JSON text.
[[nodiscard]] std::uint64_t compact_json_bytes(const json::Value& value);

[[nodiscard]] std::expected<void, EditorError> validate_game_id(std::string_view game_id);
// An array whose compact text is at most the bound.
[[nodiscard]] std::expected<void, EditorError> check_rules_payload(const json::Value& rules);
// The size first, then an object.
[[nodiscard]] std::expected<void, EditorError> check_test_event(const json::Value& event);

}  // namespace qv::app::rules
