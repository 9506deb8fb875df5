// qv/local_api/ports.hpp - what the local API needs of the rest of the agent.
//
// The application implements these interfaces and hands them to `LocalApiState`; tests hand in
// fakes. Each says which calls may block: those run on the runtime's blocking pool.
//
// Lives on: any thread (implementations must accept calls from several tasks at once).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"
#include "qv/live_actions/rule_state.hpp"
#include "qv/local_api/resolution.hpp"
#include "qv/text/ids.hpp"
#include "qv/tiktok_decoder/live_counters.hpp"

namespace qv::local_api {

// The live as the control channel's live registry knows it.
struct CurrentLive {
  text::Uuid live_id;
  std::int64_t started_at_ms = 0;
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  friend bool operator==(const CurrentLive&, const CurrentLive&) = default;
};

// In this order: "disconnected", "waiting", "streaming".
enum class TiktokState : std::uint8_t { Disconnected, Waiting, Streaming };
// In this order: "websocket", "long_poll", "offline".
enum class ControlTransport : std::uint8_t { Websocket, LongPoll, Offline };

[[nodiscard]] std::string_view as_str(TiktokState state) noexcept;
[[nodiscard]] std::string_view as_str(ControlTransport transport) noexcept;

// The current live's counters, of which the status shows diamonds, gifts, likes, comments and viewers.
using LiveCounters = tiktok_decoder::LiveCounters;

// Never blocks for long and never fails.
class LivePort {
 public:
  virtual ~LivePort() = default;
  [[nodiscard]] virtual std::optional<CurrentLive> current_live() const = 0;
  [[nodiscard]] virtual TiktokState tiktok_state() const = 0;
  [[nodiscard]] virtual ControlTransport control_transport() const = 0;
  // The game ids of the current live's game sessions that the control channel keeps.
  [[nodiscard]] virtual std::vector<text::Uuid> live_game_ids() const = 0;
  [[nodiscard]] virtual std::optional<LiveCounters> live_counters() const = 0;
};

// A game's cached configuration row. The document is shared and never changed: a new download
// is a new row with a new document.
struct CachedConfig {
  std::int64_t config_version = 0;
  std::string updated_at;
  std::shared_ptr<const json::Value> config;  // the game configuration document, never null
  bool is_default = false;  // the cloud's default configuration for the game
};

class ConfigPort {
 public:
  virtual ~ConfigPort() = default;
  // The game's cached configuration, or none. Answers from memory and never blocks, so that
  // handlers call it where they run.
  [[nodiscard]] virtual std::optional<CachedConfig> get(const text::Uuid& game_id) const = 0;
  // Makes the game's configuration of at least `config_version` available; fails with a text.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, std::string>> ensure(
      text::Uuid game_id, std::int64_t config_version) = 0;
};

// Why the cloud did not resolve a key. Values are only ever appended.
enum class ResolveError : std::uint8_t {
  UnknownKey,      // the cloud says the key is invalid
  GameInactive,    // 404
  GameNotVisible,  // 403 "GAME_NOT_VISIBLE"
  Unavailable,     // no answer that settles the question
  SignedOut,       // no user is signed in, so the cloud could not be asked
};

class KeyResolver {
 public:
  virtual ~KeyResolver() = default;
  // Asks the cloud which game `api_key` (well formed) belongs to.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<Resolution, ResolveError>> resolve(
      std::string api_key) = 0;
};

// The cache of key resolutions by key digest (the lower-case hex SHA-256 of the key). Every call
// blocks on the database; errors are the database's display text.
class KeyResolutionStore {
 public:
  virtual ~KeyResolutionStore() = default;
  [[nodiscard]] virtual std::expected<std::optional<Resolution>, std::string> get(const std::string& key_sha256) = 0;
  // Inserts or replaces the row of that digest.
  [[nodiscard]] virtual std::expected<void, std::string> put(const std::string& key_sha256,
                                                             const Resolution& resolution) = 0;
  // True when a row was deleted, false when there was none.
  [[nodiscard]] virtual std::expected<bool, std::string> remove(const std::string& key_sha256) = 0;
  // Every row, newest resolved_at first.
  [[nodiscard]] virtual std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() = 0;
};

// Records the local API's game sessions. Called while the session registry's lock is held: must
// not block for long nor call back into the local API; failures are the implementation's to log.
class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual void open(const text::Uuid& game_session_id, const text::Uuid& live_id, const text::Uuid& game_id,
                    GamePlatform platform) = 0;
  virtual void close(const text::Uuid& game_session_id, std::int64_t ended_at_ms) = 0;
};

// A game's rule memory: each rule's last firing and the likes each likes_every_n rule counted per live.
struct EngineState {
  live_actions::RuleCooldowns cooldowns;  // rule_id -> last_fire_ms
  live_actions::LikeTotals counters;      // live_id -> rule_id -> likes
  friend bool operator==(const EngineState&, const EngineState&) = default;
};

// What one edit changed in a game's memory, so that a store can write only that. The views point
// at keys of the edited memory and hold until the memory changes again.
struct EngineStateChange {
  std::vector<std::string_view> cooldowns;                              // rule ids with a new last firing
  std::vector<std::pair<std::string_view, std::string_view>> counters;  // (live id, rule id) with a new count
  std::vector<std::string> removed_cooldowns;                           // rule ids no longer held
  std::vector<std::pair<std::string, std::string>> removed_counters;    // (live id, rule id) no longer held

  [[nodiscard]] bool empty() const noexcept {
    return cooldowns.empty() && counters.empty() && removed_cooldowns.empty() && removed_counters.empty();
  }
  void clear() noexcept {
    cooldowns.clear();
    counters.clear();
    removed_cooldowns.clear();
    removed_counters.clear();
  }
};

// An edit of a game's memory, run by `EngineStateStore::update`.
class EngineStateEdit {
 public:
  virtual ~EngineStateEdit() = default;
  // Changes `state` in place and lists in `change` (given empty) every value it changed.
  virtual void apply(EngineState& state, EngineStateChange& change) = 0;
};

// What `EngineStateStore::update` did.
struct EngineStateUpdate {
  std::optional<std::string> load_failed;  // the memory could not be read: the edit did not run
  std::optional<std::string> save_failed;  // the edit ran; its changes could not be saved
};

// Blocking (database) calls.
class EngineStateStore {
 public:
  virtual ~EngineStateStore() = default;
  // The stored state, or a failure kept apart from an empty state.
  [[nodiscard]] virtual std::expected<EngineState, std::string> load(const text::Uuid& game_id) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> save(const text::Uuid& game_id, const EngineState& state) = 0;

  // Runs `edit` on the game's memory and saves it when the edit changed anything; after a failed
  // load nothing runs and nothing is saved. This one loads a copy and saves it whole; a store that
  // keeps the memory itself edits it in place and writes only the change.
  [[nodiscard]] virtual EngineStateUpdate update(const text::Uuid& game_id, EngineStateEdit& edit) {
    auto loaded = load(game_id);
    if (!loaded) return EngineStateUpdate{std::move(loaded.error()), std::nullopt};
    EngineStateChange change;
    edit.apply(*loaded, change);
    if (change.empty()) return {};
    if (auto saved = save(game_id, *loaded); !saved) return EngineStateUpdate{std::nullopt, std::move(saved.error())};
    return {};
  }
};

}  // namespace qv::local_api
