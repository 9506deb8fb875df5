// roblox_bridge/models/bridge_status.hpp - the bridge as the agent itself sees it.
//
// Whether the bridge runs, the live it relays and whether the cloud confirmed that live, and per
// game (in ascending order of game id) the uplink's session, state, last answer code and the
// cloud's last mailbox report:
//
//   {"enabled":true,"live_id":"0190…","live_confirmed":true,"games":[{"game_id":"…",
//    "session_id":"rs-1","state":"active","last_code":"","mailbox":{"pending_events":3,
//    "pending_bytes":512,"ack":"1767225600000-4"}}]}
//
// Disabled, it is {"enabled":false,"live_id":null,"live_confirmed":false,"games":[]}.
//
// Lives on: any thread (plain values); `BridgeStatusSource` implementations say their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::roblox_bridge {

struct MailboxReport {
  std::uint64_t pending_events = 0;
  std::uint64_t pending_bytes = 0;
  std::string ack;

  friend bool operator==(const MailboxReport&, const MailboxReport&) = default;
};

constexpr auto json_shape(std::type_identity<MailboxReport>) {
  return json::record<MailboxReport>("MailboxReport", json::field("pending_events", &MailboxReport::pending_events),
                                     json::field("pending_bytes", &MailboxReport::pending_bytes),
                                     json::field("ack", &MailboxReport::ack));
}

struct GameStatus {
  std::string game_id;
  std::string session_id;
  std::string state;      // "active", "paused_inactive" or "paused_forbidden"
  std::string last_code;  // empty when the cloud's last answer had none
  std::optional<MailboxReport> mailbox;

  friend bool operator==(const GameStatus&, const GameStatus&) = default;
};

constexpr auto json_shape(std::type_identity<GameStatus>) {
  return json::record<GameStatus>("GameStatus", json::field("game_id", &GameStatus::game_id),
                                  json::field("session_id", &GameStatus::session_id),
                                  json::field("state", &GameStatus::state),
                                  json::field("last_code", &GameStatus::last_code),
                                  json::field("mailbox", &GameStatus::mailbox));
}

struct BridgeStatus {
  bool enabled = false;
  std::optional<std::string> live_id;
  bool live_confirmed = false;
  std::vector<GameStatus> games;

  friend bool operator==(const BridgeStatus&, const BridgeStatus&) = default;
};

constexpr auto json_shape(std::type_identity<BridgeStatus>) {
  return json::record<BridgeStatus>("BridgeStatus", json::field("enabled", &BridgeStatus::enabled),
                                    json::field("live_id", &BridgeStatus::live_id),
                                    json::field("live_confirmed", &BridgeStatus::live_confirmed),
                                    json::field("games", &BridgeStatus::games));
}

// Where the views and other areas read the bridge's current status.
class BridgeStatusSource {
 public:
  virtual ~BridgeStatusSource() = default;
  [[nodiscard]] virtual BridgeStatus bridge_status() const = 0;
};

}  // namespace qv::app::roblox_bridge
