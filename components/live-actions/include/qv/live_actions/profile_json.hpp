// qv/live_actions/profile_json.hpp - reading and writing the live-profile document.
//
// The readers take a parsed JSON value (a member given twice in the text has already kept its last
// value) and report the first problem as one English text ("missing field `rules`"); they never
// return a partial profile. The writer builds a value whose objects list their members in
// ascending key order at every level, so a document read and written back is normalised: defaults
// filled in, undeclared members inside records dropped, undeclared top-level members kept, an
// empty audience left out.
//
// Lives on: any thread (pure functions).
// Errors: qv::json::ReadError.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "qv/json/error.hpp"
#include "qv/json/value.hpp"
#include "qv/live_actions/profile.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::live_actions {

// The value must be an object.
[[nodiscard]] std::expected<LiveProfile, json::ReadError> parse_live_profile(const json::Value& value);
// One element of `rules`; the value must be an object.
[[nodiscard]] std::expected<LocalRule, json::ReadError> parse_local_rule(const json::Value& value);

// Never fails on a profile the reader produced.
[[nodiscard]] json::Value serialize_live_profile(const LiveProfile& profile);

// The "text" parameter with every control character (U+0000..U+001F, U+007F..U+009F) dropped,
// cut to `limit_chars` kept characters, then trimmed of white space; empty when the parameter is
// missing or not a text.
[[nodiscard]] std::string action_text_param(const Params& params, std::size_t limit_chars);

}  // namespace qv::live_actions
