// local_api/adapters/sessions.hpp - the local API's game sessions recorded in the live registry.
//
// `open` starts a game session of the current live for the game (no Roblox session id) and keeps
// which registry session belongs to the local API's session id, replacing an earlier one; without
// a live it logs "local_api.session.no_live" and keeps nothing. `close` forgets the local session
// and ends its registry session at the given time; a session never opened is ignored.
//
// Lives on: any thread; the map's mutex is never held while the registry is called.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "control/services/live_registry.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::app::local_api {

class RegistrySessionStore final : public qv::local_api::SessionStore {
 public:
  explicit RegistrySessionStore(std::shared_ptr<control::LiveRegistry> registry) : registry_(std::move(registry)) {}

  void open(const text::Uuid& game_session_id, const text::Uuid& live_id, const text::Uuid& game_id,
            qv::local_api::GamePlatform platform) override;
  void close(const text::Uuid& game_session_id, std::int64_t ended_at_ms) override;

 private:
  std::shared_ptr<control::LiveRegistry> registry_;
  std::mutex mutex_;  // guards sessions_
  std::map<text::Uuid, text::Uuid> sessions_;  // the local API's session id -> the registry's
};

}  // namespace qv::app::local_api
