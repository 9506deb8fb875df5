// qv/live_actions/issue.hpp - one finding of the live-profile check.
//
// An issue names where (a JSON pointer into the document; empty for the whole document), what (a
// stable lower snake-case code) and the values the UI's message needs (a JSON object, keys in
// byte order). An issue under "/rules/<n>" disables that rule only; any other rejects the profile.
//
// Lives on: any thread (plain value).
#pragma once

#include <string>
#include <string_view>

#include "qv/json/value.hpp"

namespace qv::live_actions {

struct Issue {
  std::string path;
  std::string_view code;  // one of the static codes of the validator and compiler
  json::Value params = json::Value::object();

  friend bool operator==(const Issue&, const Issue&) = default;
};

}  // namespace qv::live_actions
