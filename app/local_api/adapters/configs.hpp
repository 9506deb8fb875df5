// local_api/adapters/configs.hpp - the games' configurations from the control channel's cache.
//
// `get` answers the cached entry of a game: its version and default flag as they stand, the
// document's "config" member (null when the document is no object or has none), and as update
// time the document's "updated_at" when it is an RFC 3339 text, else the entry's fetch time when
// that is one, else the epoch, written "YYYY-MM-DDThh:mm:ss.mmmZ". The member is copied once per
// cached entry and shared while the entry stays the same (checked without copying the entry). `ensure` runs the game's download,
// passing the version heard of as a hint only when it fits in 32 bits.
//
// Lives on: any thread; one mutex guards the shared copies, held only to look one up (and ask the
// cache whether it is current) or in; the cache's lock is taken inside it, never the other way.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control/services/config_cache.hpp"
#include "control/services/config_sync.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::app::local_api {

// The version hint of a download: the version heard of when it fits in 32 bits.
[[nodiscard]] std::optional<std::uint32_t> version_hint(std::int64_t config_version);

// The update time of a cached entry as the local API reports it (see above).
[[nodiscard]] std::string config_updated_at(const control::CachedConfig& entry);

class CachedGameConfigs final : public qv::local_api::ConfigPort {
 public:
  CachedGameConfigs(std::shared_ptr<control::ConfigCache> cache, std::shared_ptr<control::ConfigSync> sync)
      : cache_(std::move(cache)), sync_(std::move(sync)) {}

  [[nodiscard]] std::optional<qv::local_api::CachedConfig> get(const text::Uuid& game_id) const override;
  [[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> ensure(text::Uuid game_id,
                                                                                std::int64_t config_version) override;

 private:
  struct Shared {
    std::uint32_t config_version = 0;
    std::string fetched_at;
    std::string etag;
    qv::local_api::CachedConfig record;
  };

  std::shared_ptr<control::ConfigCache> cache_;
  std::shared_ptr<control::ConfigSync> sync_;
  mutable std::mutex mutex_;  // guards shared_
  mutable std::map<text::Uuid, Shared> shared_;
};

}  // namespace qv::app::local_api
