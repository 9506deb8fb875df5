// live_profiles/models/active_status.hpp - which profile drives the orchestrator, and why.
//
// Lives on: any thread (plain values).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::live_profiles {

enum class ActiveReason { LiveGame, Game, Chosen, None };

constexpr auto json_shape(std::type_identity<ActiveReason>) {
  return json::enumeration<ActiveReason>({{"live_game", ActiveReason::LiveGame},
                                          {"game", ActiveReason::Game},
                                          {"chosen", ActiveReason::Chosen},
                                          {"none", ActiveReason::None}});
}

struct ActiveStatus {
  std::optional<std::string> profile_id;
  std::optional<std::string> name;  // "" for a document without a name; none when nothing is active
  ActiveReason reason = ActiveReason::None;
  std::optional<std::string> game_id;
  std::optional<std::string> live_game_id;
  std::optional<std::string> chosen_id;
  bool invalid = false;
  std::vector<std::string> invalid_rules;

  friend bool operator==(const ActiveStatus&, const ActiveStatus&) = default;
};

constexpr auto json_shape(std::type_identity<ActiveStatus>) {
  using S = ActiveStatus;
  return json::record<S>("ActiveStatus", json::field("profile_id", &S::profile_id), json::field("name", &S::name),
                         json::field("reason", &S::reason), json::field("game_id", &S::game_id),
                         json::field("live_game_id", &S::live_game_id), json::field("chosen_id", &S::chosen_id),
                         json::field("invalid", &S::invalid), json::field("invalid_rules", &S::invalid_rules));
}

}  // namespace qv::app::live_profiles
