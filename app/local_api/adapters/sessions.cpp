// local_api/adapters/sessions.cpp - game sessions in the live registry.
#include "local_api/adapters/sessions.hpp"

#include "qv/log/log.hpp"

namespace qv::app::local_api {
namespace {

constexpr log::Target kLog{"local_api"};

control::GamePlatform registry_platform(qv::local_api::GamePlatform platform) {
  switch (platform) {
    case qv::local_api::GamePlatform::Gta:
      return control::GamePlatform::Gta;
    case qv::local_api::GamePlatform::Roblox:
      return control::GamePlatform::Roblox;
    case qv::local_api::GamePlatform::None:
    case qv::local_api::GamePlatform::Web:
      break;
  }
  return control::GamePlatform::Web;
}

}  // namespace

void RegistrySessionStore::open(const text::Uuid& game_session_id, const text::Uuid&, const text::Uuid& game_id,
                                qv::local_api::GamePlatform platform) {
  const std::optional<text::Uuid> started =
      registry_->start_game_session(game_id, registry_platform(platform), std::nullopt);
  if (!started) {
    kLog.info("local_api.session.no_live", {{"game_id", game_id.to_string()}});
    return;
  }
  std::lock_guard lock(mutex_);
  sessions_[game_session_id] = *started;
}

void RegistrySessionStore::close(const text::Uuid& game_session_id, std::int64_t ended_at_ms) {
  text::Uuid registry_session;
  {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(game_session_id);
    if (found == sessions_.end()) return;
    registry_session = found->second;
    sessions_.erase(found);
  }
  registry_->end_game_session(registry_session, ended_at_ms);
}

}  // namespace qv::app::local_api
