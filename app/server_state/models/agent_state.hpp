// server_state/models/agent_state.hpp - the cloud's document of agent settings for the user.
//
// Read with the strict reader: unknown keys skipped, a repeated key, a missing required key or a
// wrong JSON type refused; `flags`, `profile` and `links` may be absent; `games.count` is an
// unsigned 32-bit integer.
//
// Lives on: any thread (plain values).
// Errors: a text "agent/state ilegible: {reader's message}".
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::server_state {

struct UpdatePolicyPart {
  std::string min_supported_version;
  std::optional<std::string> latest_version;
  friend bool operator==(const UpdatePolicyPart&, const UpdatePolicyPart&) = default;
};

struct GamesPart {
  std::string version;
  std::uint32_t count = 0;
  friend bool operator==(const GamesPart&, const GamesPart&) = default;
};

struct AgentState {
  std::string state_version;
  std::string server_time;
  json::Value profile;
  std::map<std::string, bool> flags;
  json::Value links;
  UpdatePolicyPart update_policy;
  GamesPart games;

  // On only when present with the value true.
  [[nodiscard]] bool flag(std::string_view name) const;
};

constexpr auto json_shape(std::type_identity<UpdatePolicyPart>) {
  return json::record<UpdatePolicyPart>("UpdatePolicyPart",
                                        json::field("min_supported_version", &UpdatePolicyPart::min_supported_version),
                                        json::field("latest_version", &UpdatePolicyPart::latest_version));
}

constexpr auto json_shape(std::type_identity<GamesPart>) {
  return json::record<GamesPart>("GamesPart", json::field("version", &GamesPart::version),
                                 json::field("count", &GamesPart::count));
}

constexpr auto json_shape(std::type_identity<AgentState>) {
  return json::record<AgentState>(
      "AgentState", json::field("state_version", &AgentState::state_version),
      json::field("server_time", &AgentState::server_time),
      json::field("profile", &AgentState::profile, json::kDefault),
      json::field("flags", &AgentState::flags, json::kDefault), json::field("links", &AgentState::links, json::kDefault),
      json::field("update_policy", &AgentState::update_policy), json::field("games", &AgentState::games));
}

[[nodiscard]] std::expected<AgentState, std::string> parse_agent_state(std::string_view text);

}  // namespace qv::app::server_state
