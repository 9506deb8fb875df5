// local_api/adapters/configs.cpp - cached configurations as the local API reads them.
#include "local_api/adapters/configs.hpp"

#include <limits>

#include "qv/text/time_format.hpp"

namespace qv::app::local_api {

// Serves a game's cached configuration to the local API and starts its download on request. A read
// first tries the record built earlier, which counts only while the cache still holds the same
// version, fetch time and etag. Otherwise it copies the entry, builds a new record and stores it
// for later readers.
std::optional<std::uint32_t> version_hint(std::int64_t config_version) {
  // The comparison is made in 64 bits, so 4294967295 passes and 4294967296 gives no hint instead
  // of wrapping to 0 in the cast.
  if (config_version < 0 || config_version > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(config_version);
}

std::string config_updated_at(const control::CachedConfig& entry) {
  if (entry.document.is_object()) {
    const auto member = entry.document.find("updated_at");
    if (member != entry.document.end() && member->is_string()) {
      // Rewritten in UTC: a time with offset +02:00 comes out two hours earlier, ending in Z. A
      // text that does not parse falls through to the fetch time.
      if (auto at = text::parse_rfc3339_ms(member->get<std::string>())) return text::format_utc_millis(*at);
    }
  }
  if (auto fetched = text::parse_rfc3339_ms(entry.fetched_at)) return text::format_utc_millis(*fetched);
  return text::format_utc_millis(0);
}

std::optional<qv::local_api::CachedConfig> CachedGameConfigs::get(const text::Uuid& game_id) const {
  {
    // The shared copy while the cache still holds the entry it was made from: the entry's
    // document is copied only when it changed.
    std::lock_guard lock(mutex_);
    const auto found = shared_.find(game_id);
    if (found != shared_.end() &&
        cache_->holds(game_id, found->second.config_version, found->second.fetched_at, found->second.etag)) {
      return found->second.record;
    }
  }
  std::optional<control::CachedConfig> entry = cache_->get(game_id);
  if (!entry) return std::nullopt;
  json::Value config;
  if (entry->document.is_object()) {
    if (const auto member = entry->document.find("config"); member != entry->document.end()) config = *member;
  }
  qv::local_api::CachedConfig record{entry->config_version, config_updated_at(*entry),
                                     std::make_shared<const json::Value>(std::move(config)), entry->is_default};
  std::lock_guard lock(mutex_);
  // Two readers may both build a record; the later store wins, and the next `holds` check drops it
  // if the entry has moved on.
  shared_[game_id] = Shared{entry->config_version, entry->fetched_at, entry->etag, record};
  return record;
}

boost::asio::awaitable<std::expected<void, std::string>> CachedGameConfigs::ensure(text::Uuid game_id,
                                                                                   std::int64_t config_version) {
  std::optional<std::uint32_t> hint = version_hint(config_version);
  auto synced = co_await sync_->sync_game(game_id, hint);
  if (!synced) co_return std::unexpected(std::move(synced.error()));
  co_return std::expected<void, std::string>{};
}

}  // namespace qv::app::local_api
