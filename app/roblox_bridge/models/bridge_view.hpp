// roblox_bridge/models/bridge_view.hpp - the mailbox view: the cloud's mailboxes beside the local uplink.
//
// `ViewCache` keeps the last mailbox list the cloud gave, kept through failed fetches, with when
// it was fetched, since when fetches fail and the last failure's code. `build_bridge_view` turns
// it, with a status snapshot, into what the UI shows: one game per cached mailbox in the cloud's
// order, each with the local uplink's state and last code for that game (null when the uplink
// does not know it). The view is stale once fetches have failed for more than 59,999 ms since
// the last success (or, with none, since the first failure).
//
//   {"fetched_at_ms":1767225600000,"stale":false,"last_error":null,"games":[{"game_id","game_name",
//    "active","session","types","pending_events","pending_bytes","ack","ack_at_ms","live_id",
//    "ended_at","local_state","local_pending","last_code"}]}
//
// Lives on: any thread (plain values and pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/cloud/roblox_records.hpp"
#include "qv/json/shape.hpp"
#include "roblox_bridge/models/bridge_status.hpp"

namespace qv::app::roblox_bridge {

inline constexpr std::int64_t kStaleAfterMs = 60'000;

struct ViewCache {
  std::optional<std::int64_t> fetched_at_ms;     // the last successful fetch
  std::optional<std::int64_t> failing_since_ms;  // the first failure after it
  std::vector<platform::cloud::ServerMailbox> mailboxes;
  std::optional<std::string> last_error;  // the code of the last failure
};

struct GameView {
  std::string game_id;
  std::string game_name;
  bool active = false;
  std::optional<platform::cloud::ServerSession> session;
  std::vector<std::string> types;
  std::uint64_t pending_events = 0;
  std::uint64_t pending_bytes = 0;
  std::string ack;
  std::optional<std::int64_t> ack_at_ms;
  std::optional<std::string> live_id;
  std::optional<std::string> ended_at;
  std::optional<std::string> local_state;
  std::optional<std::uint64_t> local_pending;  // the local queue is not counted here: always null
  std::optional<std::string> last_code;

  friend bool operator==(const GameView&, const GameView&) = default;
};

constexpr auto json_shape(std::type_identity<GameView>) {
  return json::record<GameView>(
      "GameView", json::field("game_id", &GameView::game_id), json::field("game_name", &GameView::game_name),
      json::field("active", &GameView::active), json::field("session", &GameView::session),
      json::field("types", &GameView::types), json::field("pending_events", &GameView::pending_events),
      json::field("pending_bytes", &GameView::pending_bytes), json::field("ack", &GameView::ack),
      json::field("ack_at_ms", &GameView::ack_at_ms), json::field("live_id", &GameView::live_id),
      json::field("ended_at", &GameView::ended_at), json::field("local_state", &GameView::local_state),
      json::field("local_pending", &GameView::local_pending), json::field("last_code", &GameView::last_code));
}

struct BridgeView {
  std::optional<std::int64_t> fetched_at_ms;
  bool stale = false;
  std::optional<std::string> last_error;
  std::vector<GameView> games;

  friend bool operator==(const BridgeView&, const BridgeView&) = default;
};

constexpr auto json_shape(std::type_identity<BridgeView>) {
  return json::record<BridgeView>("BridgeView", json::field("fetched_at_ms", &BridgeView::fetched_at_ms),
                                  json::field("stale", &BridgeView::stale),
                                  json::field("last_error", &BridgeView::last_error),
                                  json::field("games", &BridgeView::games));
}

// The time in an ack "<ms>-<counter>": the part before the first "-" as a decimal number (an
// optional "+", then digits, within 64 bits), when it reads and is above 0.
[[nodiscard]] std::optional<std::int64_t> ack_at_ms(std::string_view ack);

[[nodiscard]] bool is_stale(const ViewCache& cache, std::int64_t now_ms);

[[nodiscard]] BridgeView build_bridge_view(const ViewCache& cache, const BridgeStatus& status, std::int64_t now_ms);

}  // namespace qv::app::roblox_bridge
