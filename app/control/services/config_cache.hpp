// control/services/config_cache.hpp - the newest configuration of each game, in memory.
//
// A copy replaces the cached one only when its version is at least as high, so two syncs of the
// same game that finish out of order never put the older copy back.
//
// Lives on: any thread; one mutex, held only to copy an entry out or in.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "control/models/cached_config.hpp"
#include "qv/control_channel/messages.hpp"

namespace qv::app::control {

class ConfigCache {
 public:
  [[nodiscard]] std::optional<CachedConfig> get(const text::Uuid& game_id) const;
  // True when the game's entry has this version, fetch time and ETag: a copy made from it is
  // still current. Copies nothing, so a reader that keeps its own copy checks it cheaply.
  [[nodiscard]] bool holds(const text::Uuid& game_id, std::uint32_t config_version, std::string_view fetched_at,
                           std::string_view etag) const;
  // False (and nothing changes) when the cache holds a higher version of the game.
  bool insert(CachedConfig config);
  // Every game with its version, ordered by game id.
  [[nodiscard]] control_channel::ConfigVersions versions() const;
  void clear();

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::map<text::Uuid, CachedConfig> entries_;
};

}  // namespace qv::app::control
