// qv/local_api/session_registry.hpp - the game sessions of the connected games in the current live.
//
// While a live runs, every connected game whose platform is known holds exactly one open game
// session of that live, recorded through the `SessionStore`. A game that loses its last
// connection keeps its session for 60 s of grace (a timer on the injected clock, with a
// generation so that a stale timer does nothing); if it stays away the session ends with the
// time it left. A live that ends or changes closes every session, and a new live opens one at
// once for every active game, in ascending game id order.
//
// The current live, as the last synchronisation saw it, is kept here under the games lock, and
// `connect` decides against it under that lock: a connect that races a live change can neither
// keep a session of the ended live nor miss the new one.
//
// Lives on: any thread (the games mutex guards every entry; the store is called under it, so it
// must not call back). Timer and configuration tasks run on the spawner's runtime and reach the
// registry through a weak reference.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/local_api/resolution.hpp"
#include "qv/text/ids.hpp"

namespace qv::local_api {

inline constexpr std::int64_t kSessionGraceMs = 60'000;

// Aborts one spawned task; no effect once it has ended.
using AbortTask = std::function<void()>;
// Starts a task on the runtime and gives its abort; empty when there is no runtime (then no
// timers and no configuration ensures run). `spawn_on` adapts a `Runtime`.
using Spawn = std::function<AbortTask(boost::asio::awaitable<void>, std::string_view)>;

[[nodiscard]] Spawn spawn_on(async::Runtime& runtime);

class SessionRegistry : public std::enable_shared_from_this<SessionRegistry> {
 public:
  struct ActiveGame {
    text::Uuid game_id;
    std::string name;
    text::Uuid game_session_id;
    friend bool operator==(const ActiveGame&, const ActiveGame&) = default;
  };

  [[nodiscard]] static std::shared_ptr<SessionRegistry> create(std::shared_ptr<SessionStore> sessions,
                                                              std::shared_ptr<ConfigPort> configs,
                                                              std::shared_ptr<async::Clock> clock, Spawn spawn);

  // A game gained a connection.
  void connect(const Resolution& resolution);
  // The game has no connection left: `at_ms` wall time, `instant_mono_ms` monotonic.
  void idle(const text::Uuid& game_id, std::int64_t at_ms, std::int64_t instant_mono_ms);
  // The live as just read, and the ids of the games active now (ascending).
  void sync_live(const std::optional<CurrentLive>& live, const std::vector<text::Uuid>& active_ids);

  // The game's session id while its session is open.
  [[nodiscard]] std::optional<text::Uuid> find_connected_game(const text::Uuid& game_id) const;
  // The game whose session opened last, among the open ones.
  [[nodiscard]] std::optional<ActiveGame> active_game() const;

 private:
  struct Entry {
    std::string name;
    std::int64_t idle_at_ms = 0;
    std::optional<std::int64_t> idle_instant_mono_ms;
    std::uint64_t seq = 0;
    std::int64_t config_version = 0;
    std::uint64_t timer_generation = 0;
    AbortTask timer;  // empty when no expiry is pending
    bool session_open = false;
    text::Uuid game_session_id;
    bool connected = false;
    GamePlatform platform = GamePlatform::None;
  };

  SessionRegistry(std::shared_ptr<SessionStore> sessions, std::shared_ptr<ConfigPort> configs,
                  std::shared_ptr<async::Clock> clock, Spawn spawn);

  // The games mutex is held by the caller of each of these.
  void start_game_session(const text::Uuid& game_id, Entry& entry, const text::Uuid& live_id);
  void close_game_session(const text::Uuid& game_id, Entry& entry, std::int64_t ended_at_ms);
  void schedule_idle_expiry(const text::Uuid& game_id, Entry& entry, std::int64_t instant_mono_ms);
  std::uint64_t next_sequence();

  static boost::asio::awaitable<void> idle_expiry_task(std::weak_ptr<SessionRegistry> registry,
                                                       std::shared_ptr<async::Clock> clock, text::Uuid game_id,
                                                       std::int64_t instant_mono_ms, std::uint64_t generation);
  void expire(const text::Uuid& game_id, std::uint64_t generation);

  std::shared_ptr<SessionStore> sessions_;
  std::shared_ptr<ConfigPort> configs_;
  std::shared_ptr<async::Clock> clock_;
  Spawn spawn_;

  mutable std::mutex games_mutex_;  // guards games_, current_live_, ids_ and sequence_
  std::map<text::Uuid, Entry> games_;
  std::optional<text::Uuid> current_live_;
  text::UuidGenerator ids_;
  std::uint64_t sequence_ = 0;
};

}  // namespace qv::local_api
