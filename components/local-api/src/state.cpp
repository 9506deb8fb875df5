// qv/local_api/state.cpp - the shared state and the calls that tie its members together.
#include "qv/local_api/state.hpp"

namespace qv::local_api {

// Keeps the server handle, the listen error and the language behind separate locks and hands out
// copies, so callers use what they read after the lock is gone. The free functions below join the
// live port, the connected games and the sessions, passing results from one to the next. A slot
// counts as listening while changing_ is above zero, even with no handle stored, and that check
// comes before the lock is taken.
bool ServerSlot::listening() const {
  if (changing_.load() > 0) return true;
  std::lock_guard lock(mutex_);
  return handle_.has_value();
}

void ServerSlot::put(std::optional<ServerHandle> handle) {
  std::lock_guard lock(mutex_);
  handle_ = std::move(handle);
}

std::optional<ServerHandle> ServerSlot::get() const {
  std::lock_guard lock(mutex_);
  return handle_;
}

// Members initialise in the order the class declares them, not the order written here, so ports
// must be declared before sessions, and sessions before connected_games. The later initialisers
// read ports because ports_in has been moved from by then.
LocalApiState::LocalApiState(LocalApiOptions options, LocalApiPorts ports_in, Spawn spawn)
    : agent_version(std::move(options.agent_version)),
      overlay_cdn_origin(std::move(options.overlay_cdn_origin)),
      overlay_files(std::move(options.overlay_files)),
      harness_files(std::move(options.harness_files)),
      cloud_api_origin(std::move(options.cloud_api_origin)),
      live_image_cdn_origin(std::move(options.live_image_cdn_origin)),
      ports(std::move(ports_in)),
      port(options.port),
      sessions(SessionRegistry::create(ports.sessions, ports.configs, ports.clock, std::move(spawn))),
      connected_games(ConnectedGames::create(ports.clock, sessions)),
      hub(async::broadcast<HubMessage>(kHubCapacity)),
      ui_feed(async::broadcast<UiFeedItem>(kUiFeedCapacity)),
      overlay_ops(std::make_shared<OverlayOps>()),
      language_(std::move(options.language)) {}

std::optional<std::string> LocalApiState::listen_error() const {
  std::lock_guard lock(listen_error_mutex_);
  return listen_error_;
}

std::string LocalApiState::language() const {
  std::lock_guard lock(language_mutex_);
  return language_;
}

void LocalApiState::set_language(std::string code) {
  std::lock_guard lock(language_mutex_);
  language_ = std::move(code);
}

void set_listen_error(LocalApiState& state, std::optional<std::string> error) {
  std::lock_guard lock(state.listen_error_mutex_);
  state.listen_error_ = std::move(error);
}

// Gives active_game_ids an empty second argument, where active_game_count passes the live port's
// game ids.
void sync_sessions_with_live(LocalApiState& state) {
  const std::optional<CurrentLive> live = state.ports.live->current_live();
  state.sessions->sync_live(live, active_game_ids(*state.connected_games, {}));
}

std::size_t active_game_count(const LocalApiState& state) {
  return active_game_ids(*state.connected_games, state.ports.live->live_game_ids()).size();
}

ConnectedGames::Guard admit_game(LocalApiState& state, const Resolution& resolution, ConnectionKind kind) {
  return state.connected_games->admit(resolution, kind);
}

}  // namespace qv::local_api
