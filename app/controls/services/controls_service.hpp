// controls/services/controls_service.hpp - the game controls: the cloud's controls documents,
// cached in memory and in `game_controls`, served to local games and refreshed in the background.
//
// `open` and `save` always ask the cloud and store what it answers; `refresh` fetches a game's
// document once at a time per game (the in-flight set); `refresh_if_stale` starts a refresh task
// when the game's copy is missing or 300000 ms old (an entry stamped in the future is fresh).
// `store` writes the row, then the cache, then announces the game id on `controls_updated`
// (64 slots; a send without receivers is dropped); a failed write is logged
// "controls.store_failed" and the cache and the announcement still happen. `load_cache` reads the
// table once at start-up; `clear` empties cache and table when another user takes over.
//
// Besides the plain rules:
// - a document whose `game_id` does not name the requested game (in canonical form) is refused as
//   "controls.response_invalid", so one game's answer is never stored or served for another;
// - after a failed refresh of a game, `refresh_if_stale` starts none for it until the retry delay
//   (1, 2, 4, 8, 16, then 30 s, each x 0.8-1.2) has passed on the monotonic clock; a success ends
//   the wait;
// - a loaded row goes into the cache only when the game has no entry or an older one, since
//   refreshes run beside the load;
// - each clear starts a new owner generation; a refresh, command or load started under an older
//   one stores nothing (its write job skips itself once the clear is queued ahead of it).
//
// Lives on: any thread; the cache and the in-flight table each behind a mutex held for one lookup
// or change, never across a wait and never together.
// Errors: commands answer CommandError; the background work logs its failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "controls/models/controls_payload.hpp"
#include "controls/repositories/controls_http.hpp"
#include "controls/repositories/controls_repo.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/local_api/settings_source.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::controls {

inline constexpr std::int64_t kFreshForMs = 300'000;
inline constexpr std::size_t kUpdatesCapacity = 64;

struct CachedControls {
  ControlsPayload payload;
  std::int64_t stored_at_ms = 0;
};

using CommandResult = std::expected<json::OrderedValue, platform::CommandError>;

struct ControlsServiceParts {
  // Starts a refresh task of its own (`Runtime::spawn` in the agent).
  std::function<void(boost::asio::awaitable<void> task, std::string_view name)> spawn;
  async::Clock& clock;
  ControlsRepo repo;
  ControlsHttp http;
  // A jitter factor in [0.8, 1.2] for each retry delay.
  std::function<double()> jitter;
};

class ControlsService final : public qv::local_api::SettingsSource,
                              public std::enable_shared_from_this<ControlsService> {
 public:
  [[nodiscard]] static std::shared_ptr<ControlsService> create(ControlsServiceParts parts);

  // The commands; `game_id` must be in canonical form.
  [[nodiscard]] boost::asio::awaitable<CommandResult> open(std::string game_id);
  [[nodiscard]] boost::asio::awaitable<CommandResult> save(std::string game_id, json::Value values);

  // Fetches and stores the game's document; reports nothing to the caller.
  [[nodiscard]] boost::asio::awaitable<void> refresh(text::Uuid game_id);
  [[nodiscard]] boost::asio::awaitable<void> load_cache();
  [[nodiscard]] boost::asio::awaitable<void> clear();

  std::optional<qv::local_api::GameSettings> settings(const text::Uuid& game_id) const override;
  void refresh_if_stale(const text::Uuid& game_id) override;

  // True when the game is cached with exactly this settings version.
  [[nodiscard]] bool has_settings_version(const text::Uuid& game_id, const std::string& version) const;
  [[nodiscard]] async::BroadcastReceiver<text::Uuid> subscribe_updates() const { return updates_.subscribe(); }

 private:
  explicit ControlsService(ControlsServiceParts parts);

  struct Backoff {
    std::uint32_t failures = 0;
    std::int64_t retry_at_mono_ms = 0;
  };

  // The document of an answer for `game`, or the reason it is refused.
  [[nodiscard]] std::expected<ControlsPayload, std::string> document_for(const text::Uuid& game,
                                                                         const json::Value& answer) const;
  [[nodiscard]] boost::asio::awaitable<void> store(text::Uuid key, ControlsPayload payload, std::uint64_t generation);
  [[nodiscard]] boost::asio::awaitable<CommandResult> fetched(text::Uuid game, ControlsAnswer answer,
                                                              std::uint64_t generation, bool log_saved);
  void refresh_ended(const text::Uuid& game_id, bool succeeded);

  std::function<void(boost::asio::awaitable<void> task, std::string_view name)> spawn_;
  async::Clock& clock_;
  ControlsRepo repo_;
  ControlsHttp http_;
  std::function<double()> jitter_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);

  mutable std::mutex cache_mutex_;  // guards cache_ for one lookup, insert or clear
  std::map<text::Uuid, CachedControls> cache_;
  std::mutex in_flight_mutex_;  // guards in_flight_ and backoff_ for one check or change
  std::set<text::Uuid> in_flight_;
  std::map<text::Uuid, Backoff> backoff_;
  async::BroadcastSender<text::Uuid> updates_ = async::broadcast<text::Uuid>(kUpdatesCapacity);
};

}  // namespace qv::app::controls
