// control/services/config_sync.hpp - keeping a game's configuration current: cache, table, download.
//
// `sync_game` answers from the cache when the hint equals the cached version; otherwise it asks
// the cloud with the cached ETag. A fresh copy is stored in `game_configs`, then cached, logged
// "control.config.downloaded" and announced on the update channel. A failed download answers the
// cached copy marked `stale` ("control.config.download_failed"); a 304 answers the cached copy, or
// fails with "304 sin copia" when there is none. `restore` fills the cache from the table.
//
// Lives on: any task; syncs of the same game may run at once (the higher version stays cached).
// Errors: a text: the download's, "304 sin copia", or the database writer's.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "control/services/config_cache.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/control_channel/control_api.hpp"
#include "qv/control_channel/ports.hpp"
#include "qv/db/database.hpp"

namespace qv::app::control {

struct ConfigSyncParts {
  db::Database database;
  std::shared_ptr<ConfigCache> cache;
  std::shared_ptr<const control_channel::ControlApi> api;
  std::shared_ptr<control_channel::TokenSource> tokens;
  async::Clock* clock = nullptr;
  async::BroadcastSender<ConfigUpdated> updates;
};

class ConfigSync {
 public:
  explicit ConfigSync(ConfigSyncParts parts) : parts_(std::move(parts)) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<CachedConfig, std::string>> sync_game(
      text::Uuid game_id, std::optional<std::uint32_t> hint);
  // Inserts every stored configuration; the first read error ends it.
  [[nodiscard]] boost::asio::awaitable<void> restore();

 private:
  ConfigSyncParts parts_;
};

}  // namespace qv::app::control
