// controls/services/values_check.hpp - the argument checks of the controls commands.
//
// A game id passes only in the lower-case hyphenated UUID form (upper-case letters, braces,
// "urn:uuid:" and the 32-digit form fail). `values` must be an object of at most 100 keys, each
// matching ^[a-z][a-z0-9_]{0,47}$; the keys are visited in ascending byte order and the first
// breaking the rule is reported. Each failure is "COMMON_VALIDATION_FAILED", the game id with no
// field, the values with exactly one {field, rule, param}.
//
// Lives on: any thread (pure functions).
// Errors: platform::CommandError.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::controls {

inline constexpr std::size_t kMaxValueKeys = 100;
inline constexpr std::string_view kValueKeyPattern = "^[a-z][a-z0-9_]{0,47}$";

[[nodiscard]] std::expected<text::Uuid, platform::CommandError> check_game_id(std::string_view game_id);
[[nodiscard]] std::expected<void, platform::CommandError> check_values(const json::Value& values);

}  // namespace qv::app::controls
