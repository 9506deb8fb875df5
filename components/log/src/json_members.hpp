// qv/log/json_members.hpp - secret members inside JSON that a logged text carries (private).
//
// A text field may hold JSON, whole or inside a longer text: a cloud error's details, an answer
// body, "Api {status: 400, details: {...}}". Every member whose key is a secret name (the rule of
// redacting_recorder.hpp) has its value replaced by "[redacted]", whatever the value (a string,
// number, literal, object or array, nested objects included); the rest is kept byte for byte.
// The scan is one pass without recursion, so any nesting depth is safe; a value cut off by the end
// of the text is redacted up to that end.
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

namespace qv::log::detail {

[[nodiscard]] std::string redact_json_members(std::string_view text);

}  // namespace qv::log::detail
