// qv/local_api/connected_games.cpp - admitting and releasing game connections.
#include "qv/local_api/connected_games.hpp"

#include <algorithm>

#include "qv/local_api/session_registry.hpp"

namespace qv::local_api {

// Counts each game's open WebSockets and running polls: admit() counts one in and returns a guard
// whose destruction counts it out through release(). A game is active while either count is above
// zero, and for less than kPollActiveMs after its last poll ended, which bridges the gap between
// two polls. Activity is measured on the monotonic clock, so a changed wall clock does not disturb
// it. One mutex guards the table, and the registry hook is called after it is released.
bool is_active(const ConnectedGame& game, std::int64_t now_mono_ms) {
  if (game.ws_connections != 0 || game.polls_in_flight != 0) return true;
  if (!game.last_poll_mono_ms) return false;
  return now_mono_ms - *game.last_poll_mono_ms < kPollActiveMs;
}

ConnectedGames::Guard::Guard(std::shared_ptr<ConnectedGames> games, text::Uuid game_id, ConnectionKind kind)
    : games_(std::move(games)), game_id_(game_id), kind_(kind) {}

// Moving empties the other guard's games_, so its destructor releases nothing and the connection
// is counted out once.
ConnectedGames::Guard::Guard(Guard&& other) noexcept
    : games_(std::move(other.games_)), game_id_(other.game_id_), kind_(other.kind_) {}

ConnectedGames::Guard::~Guard() {
  if (games_) games_->release(game_id_, kind_);
}

// admit() calls shared_from_this(), which needs an object already owned by a shared_ptr.
std::shared_ptr<ConnectedGames> ConnectedGames::create(std::shared_ptr<async::Clock> clock,
                                                       std::shared_ptr<SessionRegistry> hook) {
  return std::shared_ptr<ConnectedGames>(new ConnectedGames(std::move(clock), std::move(hook)));
}

ConnectedGames::ConnectedGames(std::shared_ptr<async::Clock> clock, std::shared_ptr<SessionRegistry> hook)
    : clock_(std::move(clock)), hook_(std::move(hook)) {}

ConnectedGames::Guard ConnectedGames::admit(const Resolution& resolution, ConnectionKind kind) {
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now_mono = clock_->mono_ms();
    const std::int64_t now_wall = clock_->now_ms();
    auto [it, inserted] = games_.try_emplace(resolution.game_id);
    ConnectedGame& game = it->second;
    // Has to come before the counts are raised, which would make any game active. A poll that
    // follows the last one within the window keeps the old connected_since_ms; one that comes
    // later starts a new period.
    if (inserted || !is_active(game, now_mono)) game.connected_since_ms = now_wall;
    game.name = resolution.name;
    game.platform = resolution.platform;
    if (kind == ConnectionKind::WebSocket) {
      ++game.ws_connections;
    } else {
      ++game.polls_in_flight;
    }
  }
  if (hook_) hook_->connect(resolution);
  return Guard(shared_from_this(), resolution.game_id, kind);
}

void ConnectedGames::release(const text::Uuid& game_id, ConnectionKind kind) {
  std::int64_t now_mono = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = games_.find(game_id);
    if (it == games_.end()) return;
    ConnectedGame& game = it->second;
    now_mono = clock_->mono_ms();
    if (kind == ConnectionKind::WebSocket) {
      if (game.ws_connections > 0) --game.ws_connections;
    } else {
      if (game.polls_in_flight > 0) --game.polls_in_flight;
      // Taken when the poll ends, not when it starts, so time spent waiting in a long poll does
      // not use up the window.
      game.last_poll_mono_ms = now_mono;
    }
    // Only the last connection to go reports the game idle: with a WebSocket and a poll open, the
    // end of the poll stops here.
    if (game.ws_connections != 0 || game.polls_in_flight != 0) return;
  }
  if (hook_) hook_->idle(game_id, clock_->now_ms(), now_mono);
}

// A copy taken under the lock; games that are no longer active are in it too.
std::vector<std::pair<text::Uuid, ConnectedGame>> ConnectedGames::entries() const {
  std::lock_guard lock(mutex_);
  return {games_.begin(), games_.end()};
}

std::vector<text::Uuid> ConnectedGames::active_ids() const {
  std::lock_guard lock(mutex_);
  // One reading of the clock judges all the games alike.
  const std::int64_t now_mono = clock_->mono_ms();
  std::vector<text::Uuid> ids;
  for (const auto& [id, game] : games_) {
    if (is_active(game, now_mono)) ids.push_back(id);
  }
  return ids;
}

std::vector<text::Uuid> active_game_ids(const ConnectedGames& games, std::vector<text::Uuid> further) {
  std::vector<text::Uuid> ids = games.active_ids();
  ids.insert(ids.end(), further.begin(), further.end());
  // std::ranges::unique drops only equal neighbours, so the ids are sorted first: active a, b and
  // further b, c give a, b, c.
  std::ranges::sort(ids);
  const auto [first, last] = std::ranges::unique(ids);
  ids.erase(first, last);
  return ids;
}

}  // namespace qv::local_api
