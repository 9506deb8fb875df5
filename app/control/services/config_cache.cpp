// control/services/config_cache.cpp - the in-memory configurations.
#include "control/services/config_cache.hpp"

#include <utility>

namespace qv::app::control {

std::optional<CachedConfig> ConfigCache::get(const text::Uuid& game_id) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(game_id);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

bool ConfigCache::holds(const text::Uuid& game_id, std::uint32_t config_version, std::string_view fetched_at,
                        std::string_view etag) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(game_id);
  return found != entries_.end() && found->second.config_version == config_version &&
         found->second.fetched_at == fetched_at && found->second.etag == etag;
}

bool ConfigCache::insert(CachedConfig config) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(config.game_id);
  if (found != entries_.end() && found->second.config_version > config.config_version) return false;
  config.stale = false;
  const text::Uuid game_id = config.game_id;
  entries_.insert_or_assign(game_id, std::move(config));
  return true;
}

control_channel::ConfigVersions ConfigCache::versions() const {
  std::lock_guard lock(mutex_);
  control_channel::ConfigVersions versions;
  for (const auto& [game_id, config] : entries_) versions[game_id] = config.config_version;
  return versions;
}

void ConfigCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace qv::app::control
