// qv/json/error_text.hpp - the standard one-line texts of a failed read.
//
// Custom readers build their errors with these so that every reader words them alike:
//   missing field `user_id`
//   invalid type: integer `0`, expected a boolean
//   invalid value: integer `300`, expected u8
//   invalid length 0, expected struct TargetSpec with 2 elements
//   unknown variant `Gift`, expected one of `gift`, `comment`, `like`
// `describe` names what the input held: null, boolean `true`, integer `-1`, floating point `2.0`,
// string "text", sequence, map.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "qv/json/error.hpp"
#include "qv/json/node_view.hpp"

namespace qv::json {

[[nodiscard]] std::string describe(NodeView found);

// A finite double with its shortest round-trip digits, never in exponent form, always with a
// decimal point ("2.0", "0.1", "100000000000000000000.0"); "NaN", "inf" or "-inf" otherwise.
[[nodiscard]] std::string float_text(double value);

// A string as `string "text"`, quotes, backslashes and control characters escaped.
[[nodiscard]] std::string string_text(std::string_view text);

[[nodiscard]] ReadError missing_field(std::string_view key);
[[nodiscard]] ReadError duplicate_field(std::string_view key);
[[nodiscard]] ReadError invalid_type(NodeView found, std::string_view expected);
[[nodiscard]] ReadError invalid_type(std::string_view found, std::string_view expected);
[[nodiscard]] ReadError invalid_value(NodeView found, std::string_view expected);
[[nodiscard]] ReadError invalid_value(std::string_view found, std::string_view expected);
[[nodiscard]] ReadError invalid_length(std::size_t count, std::string_view expected);
// `names` in declared order: "`a`" for one, "`a` or `b`" for two, "one of `a`, `b`, `c`" beyond.
[[nodiscard]] ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names);
[[nodiscard]] ReadError recursion_limit();

}  // namespace qv::json
