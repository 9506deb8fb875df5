// qv/local_api/settings_source.hpp - a game's settings as the local API serves them, and their push.
//
// The game controls implement `SettingsSource` and register it in the state's set-once slot. The
// local API reads `settings` to answer a game and calls `refresh_if_stale` when a game polls or
// opens its WebSocket; both answer from memory at once. `publish_settings_updated` sends a game's
// connections "config_updated" {game_id, settings_version, settings} when the source holds a
// version for it that differs from the one last announced to that game (none announced yet
// counts as different); a document without a version is recorded but never announced.
//
// Lives on: any thread; the table of announced versions behind its own short lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::local_api {

class LocalApiState;

struct GameSettings {
  std::optional<std::string> settings_version;
  json::Value settings = json::Value::object();
};

class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  // A copy of the game's cached settings; none when the game is not cached.
  [[nodiscard]] virtual std::optional<GameSettings> settings(const text::Uuid& game_id) const = 0;
  // Returns at once; starts a refresh of the game's settings when its copy is missing or old.
  // Must be called on the asynchronous runtime.
  virtual void refresh_if_stale(const text::Uuid& game_id) = 0;
};

// The settings version last announced to each game.
class AnnouncedSettings {
 public:
  // Records `version` for the game; true when it is present and differs from the one before.
  [[nodiscard]] bool record(const text::Uuid& game_id, const std::optional<std::string>& version);

 private:
  std::mutex mutex_;  // guards one lookup and swap
  std::map<text::Uuid, std::optional<std::string>> versions_;
};

// Stores the process's one settings source; a later one is dropped with WARN
// "local_api.settings.already_set". False when it was dropped.
bool set_settings_source(LocalApiState& state, std::shared_ptr<SettingsSource> source);

// Logs "local_api.settings.updated" {game_id, settings_version} and sends the message when the
// game's version changed; does nothing without a source or without settings for the game.
void publish_settings_updated(LocalApiState& state, const text::Uuid& game_id);

}  // namespace qv::local_api
