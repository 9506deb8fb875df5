// qv/local_api/snapshot.cpp - building the status snapshot.
#include "qv/local_api/snapshot.hpp"

#include <algorithm>

#include "qv/local_api/state.hpp"
#include "qv/text/time_format.hpp"

namespace qv::local_api {

// Collects server, live and session state into one snapshot. Active connected games come first,
// oldest connection first, followed by live games that are not among them. The parts are read one
// after another, not under a common lock.
LocalApiSnapshot build_local_api_snapshot(const LocalApiState& state) {
  const LivePort& live = *state.ports.live;
  LocalApiSnapshot snapshot;
  snapshot.port = state.port.load();
  snapshot.listening = state.server.listening();
  snapshot.listen_error = state.listen_error();
  snapshot.tiktok_state = live.tiktok_state();
  snapshot.control_channel = live.control_transport();
  snapshot.live = live.current_live();
  snapshot.counters = live.live_counters();
  const std::vector<text::Uuid> live_games = live.live_game_ids();
  snapshot.connected_count = active_game_ids(*state.connected_games, live_games).size();

  // Keeps the connection time as a number for sorting; the text form is filled in afterwards.
  struct Connected {
    ConnectedGameInfo info;
    std::int64_t since_ms;
  };
  std::vector<Connected> connected;
  const std::int64_t now_mono = state.connected_games->clock().mono_ms();
  for (const auto& [id, game] : state.connected_games->entries()) {
    if (!is_active(game, now_mono)) continue;
    // A poll in flight counts however long it lasts. Otherwise the last one must be less than
    // kPollActiveMs old, and exactly that age no longer counts.
    const bool polling = game.polls_in_flight != 0 ||
                         (game.last_poll_mono_ms && now_mono - *game.last_poll_mono_ms < kPollActiveMs);
    connected.push_back({{game.name, {}, id, game.ws_connections, polling, {}, game.platform}, game.connected_since_ms});
  }
  // Stable, so games connected in the same millisecond keep the order of entries().
  std::ranges::stable_sort(connected, {}, &Connected::since_ms);
  for (Connected& item : connected) {
    item.info.connected_since = text::format_utc_millis(item.since_ms);
    item.info.game_session_id = state.sessions->find_connected_game(item.info.game_id);
    snapshot.connected_games.push_back(std::move(item.info));
  }

  using Rows = std::vector<std::pair<std::string, Resolution>>;
  // Read once, and only when a live-only game needs a name; a failed read leaves names empty.
  std::optional<Rows> cached;
  const auto read_rows = [&]() -> Rows {
    if (!state.ports.keys) return {};
    auto rows = state.ports.keys->list();
    return rows ? std::move(*rows) : Rows{};
  };
  for (const text::Uuid& id : live_games) {
    // Skips live games already added above, so a game is not listed twice.
    const bool listed = std::ranges::any_of(snapshot.connected_games, [&](const auto& g) { return g.game_id == id; });
    if (listed) continue;
    if (!cached) cached = read_rows();
    std::string name;
    const auto row = std::ranges::find_if(*cached, [&](const auto& entry) { return entry.second.game_id == id; });
    if (row != cached->end()) name = row->second.name;
    // No connection entry was used for this row, so it has zero sockets, no polling and no
    // connection time.
    snapshot.connected_games.push_back(
        {std::move(name), {}, id, 0, false, state.sessions->find_connected_game(id), GamePlatform::Roblox});
  }
  snapshot.active_game = state.sessions->active_game();
  return snapshot;
}

}  // namespace qv::local_api
