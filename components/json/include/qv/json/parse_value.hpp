// qv/json/parse_value.hpp - outside JSON text into a free value, with the nesting cap.
//
// `parse_value` reads a JSON text into a `Value` in one pass (a repeated key keeps its last value).
// Arrays and objects nested deeper than `kMaxDepth` (node.hpp) fail with "recursion limit
// exceeded" before any of them is built, so no recursive copy, dump or read of the value can
// exhaust the stack; any syntax error fails with "invalid JSON text". Text from outside the
// process (files, stored rows, the cloud, Chrome, another instance) is read this way or through
// `read_text`.
//
// Lives on: any thread (pure function).
// Errors: qv::json::ReadError.
#pragma once

#include <expected>
#include <string_view>

#include "qv/json/error.hpp"
#include "qv/json/value.hpp"

namespace qv::json {

[[nodiscard]] std::expected<Value, ReadError> parse_value(std::string_view text);

}  // namespace qv::json
