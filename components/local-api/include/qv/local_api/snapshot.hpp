// qv/local_api/snapshot.hpp - the status of the local API as the UI reports it.
//
// `build_local_api_snapshot` lists the active connected games oldest first by connected_since
// (equal times keep game id order), then the current live's games that are not connected (a
// Roblox game reached through the cloud) named after their newest cached key resolution, and the
// game whose session opened last. It reads the key resolution store, so it blocks: call it on
// the blocking pool.
//
// Lives on: any thread (reads the state's members under their own locks, one after the other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/local_api/ports.hpp"
#include "qv/local_api/session_registry.hpp"

namespace qv::local_api {

class LocalApiState;

struct ConnectedGameInfo {
  std::string name;
  std::string connected_since;  // "%Y-%m-%dT%H:%M:%S.mmmZ", empty for a live-only game
  text::Uuid game_id;
  std::uint64_t ws_connections = 0;
  bool polling = false;
  std::optional<text::Uuid> game_session_id;
  GamePlatform platform = GamePlatform::None;
  friend bool operator==(const ConnectedGameInfo&, const ConnectedGameInfo&) = default;
};

struct LocalApiSnapshot {
  std::uint16_t port = 0;
  bool listening = false;
  std::optional<std::string> listen_error;
  TiktokState tiktok_state = TiktokState::Disconnected;
  ControlTransport control_channel = ControlTransport::Offline;
  std::optional<CurrentLive> live;
  std::size_t connected_count = 0;
  std::vector<ConnectedGameInfo> connected_games;
  std::optional<SessionRegistry::ActiveGame> active_game;
  std::optional<LiveCounters> counters;
};

[[nodiscard]] LocalApiSnapshot build_local_api_snapshot(const LocalApiState& state);

}  // namespace qv::local_api
