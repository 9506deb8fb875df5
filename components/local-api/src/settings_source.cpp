// local_api/settings_source.cpp - announcing a game's new settings to its connections.
#include "qv/local_api/settings_source.hpp"

#include <utility>

#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

// Announces a game's settings to its connections when their version changes.
// publish_settings_updated reads the current settings, asks record whether the version is new, and
// only then sends the message through the hub.
constexpr log::Target kLog{"local_api"};

}  // namespace

bool AnnouncedSettings::record(const text::Uuid& game_id, const std::optional<std::string>& version) {
  const std::lock_guard lock(mutex_);
  const auto found = versions_.find(game_id);
  // A first version counts as a change; a missing one does not, but it is stored. The sequence v1,
  // none, v1 therefore announces v1 twice.
  const bool changed = version && (found == versions_.end() || found->second != version);
  versions_[game_id] = version;
  return changed;
}

bool set_settings_source(LocalApiState& state, std::shared_ptr<SettingsSource> source) {
  if (state.settings_source.set(std::move(source))) return true;
  kLog.warn("local_api.settings.already_set");
  return false;
}

void publish_settings_updated(LocalApiState& state, const text::Uuid& game_id) {
  const std::shared_ptr<SettingsSource> source = state.settings_source.get();
  if (!source) return;
  std::optional<GameSettings> current = source->settings(game_id);
  if (!current) return;
  // A true result implies that a version is present, which the dereferences below depend on.
  if (!state.announced_settings.record(game_id, current->settings_version)) return;
  const std::string game = game_id.to_string();
  kLog.info("local_api.settings.updated", {{"game_id", game}, {"settings_version", *current->settings_version}});
  json::Value data = json::Value::object();
  data["game_id"] = game;
  data["settings_version"] = *current->settings_version;
  data["settings"] = std::move(current->settings);
  state.hub.send(hub::GameMessage{game_id, ws_message_text("config_updated", std::move(data))});
}

}  // namespace qv::local_api
