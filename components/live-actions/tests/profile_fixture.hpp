// profile_fixture.hpp - building profile documents from small JSON pieces in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qv/json/json.hpp"
#include "qv/live_actions/profile_json.hpp"

namespace qv::live_actions::testing {

inline json::Value json_of(std::string_view text) {
  auto value = json::read_text<json::Value>(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// A readable rule: `actions` is the text of the actions array's elements; `extra` holds further
// members, which replace the defaults given here (a repeated key keeps its last value).
inline std::string rule_json(std::string_view id, std::string_view actions, std::string_view extra = "") {
  std::string rule = R"({"rule_id": ")" + std::string(id) +
                     R"(", "name": "R", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
                     R"( "trigger": {"type": "follow"}, "actions": [)" +
                     std::string(actions) + "]";
  if (!extra.empty()) {
    rule += ", ";
    rule += extra;
  }
  return rule + "}";
}

// A profile document: `top` holds further top-level members, `rules` the rules array's elements.
inline std::string profile_json(std::string_view rules, std::string_view top = "") {
  std::string text = R"({"schema": "live-profile/v1", "name": "Perfil", "rules": [)" + std::string(rules) + "]";
  if (!top.empty()) {
    text += ", ";
    text += top;
  }
  return text + "}";
}

inline LiveProfile profile_of(std::string_view document) {
  auto profile = parse_live_profile(json_of(document));
  EXPECT_TRUE(profile.has_value()) << (profile ? "" : profile.error().message) << "\n" << document;
  return profile ? *profile : LiveProfile{};
}

}  // namespace qv::live_actions::testing
