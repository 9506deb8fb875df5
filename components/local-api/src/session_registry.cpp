// qv/local_api/session_registry.cpp - opening, keeping and closing the games' sessions.
#include "qv/local_api/session_registry.hpp"

#include <algorithm>
#include <exception>

#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

// Keeps one entry per game and decides when its session starts and ends. A session starts when a
// live is current and the game connects or is counted active. It ends when the live ends or
// changes, or when an idle game does not return within the grace time. connect, idle, sync_live
// and expire take games_mutex_ and then call the start, close and schedule helpers, which rely on
// that lock being held. Idle timers are spawned tasks that come back through expire, where a
// generation number tells a current timer from a replaced one.
constexpr log::Target kLog{"local_api"};

// The parameters are taken by value because the coroutine may still be suspended after the caller
// has returned. A failure is only logged, so the session that started this task stays open.
boost::asio::awaitable<void> ensure_config_task(std::shared_ptr<ConfigPort> configs, text::Uuid game_id,
                                                std::int64_t config_version) {
  auto ensured = co_await configs->ensure(game_id, config_version);
  if (!ensured) {
    kLog.warn("local_api.config.ensure_failed", {{"game_id", game_id.to_string()}, {"error", ensured.error()}});
  }
}

}  // namespace

Spawn spawn_on(async::Runtime& runtime) {
  // The runtime is captured by reference, so it must outlive the returned Spawn and its copies.
  return [&runtime](boost::asio::awaitable<void> task, std::string_view name) -> AbortTask {
    async::TaskHandle handle = runtime.spawn(std::move(task), name);
    return [handle] { handle.abort(); };
  };
}

std::shared_ptr<SessionRegistry> SessionRegistry::create(std::shared_ptr<SessionStore> sessions,
                                                         std::shared_ptr<ConfigPort> configs,
                                                         std::shared_ptr<async::Clock> clock, Spawn spawn) {
  // The registry has to be owned by a shared_ptr: schedule_idle_expiry uses weak_from_this, which
  // would be empty otherwise, and no timer could reach expire.
  return std::shared_ptr<SessionRegistry>(
      new SessionRegistry(std::move(sessions), std::move(configs), std::move(clock), std::move(spawn)));
}

SessionRegistry::SessionRegistry(std::shared_ptr<SessionStore> sessions, std::shared_ptr<ConfigPort> configs,
                                 std::shared_ptr<async::Clock> clock, Spawn spawn)
    : sessions_(std::move(sessions)), configs_(std::move(configs)), clock_(std::move(clock)), spawn_(std::move(spawn)) {}

// Sessions and timers draw from the same counter. If a session takes 5, a timer takes 6 and the
// next session 7, so seq values have gaps but still grow in opening order.
std::uint64_t SessionRegistry::next_sequence() { return ++sequence_; }

// Adds the entry if the game is new. A game that reconnects within the grace time keeps its
// session, because start_game_session returns early while one is open.
void SessionRegistry::connect(const Resolution& resolution) {
  std::lock_guard lock(games_mutex_);
  Entry& entry = games_[resolution.game_id];
  // A non-empty timer means an expiry is pending and is also the function that aborts it, so it is
  // emptied as soon as it has been called.
  if (entry.timer) {
    entry.timer();
    entry.timer = nullptr;
  }
  entry.connected = true;
  entry.name = resolution.name;
  entry.platform = resolution.platform;
  entry.config_version = resolution.config_version;
  // Must come after the fields above, since starting a session reads platform and config_version.
  // Without a live only the entry is kept, and sync_live can open the session later.
  if (current_live_) start_game_session(resolution.game_id, entry, *current_live_);
}

// Takes the same moment on two clocks: at_ms becomes the session's end time if the game stays
// away, while the monotonic value sets the timer's deadline. Both are stored even if no timer
// starts, because sync_live may need them.
void SessionRegistry::idle(const text::Uuid& game_id, std::int64_t at_ms, std::int64_t instant_mono_ms) {
  std::lock_guard lock(games_mutex_);
  Entry& entry = games_[game_id];
  entry.connected = false;
  entry.idle_at_ms = at_ms;
  entry.idle_instant_mono_ms = instant_mono_ms;
  schedule_idle_expiry(game_id, entry, instant_mono_ms);
}

void SessionRegistry::sync_live(const std::optional<CurrentLive>& live, const std::vector<text::Uuid>& active_ids) {
  std::optional<text::Uuid> now_live;
  if (live) now_live = live->live_id;
  std::lock_guard lock(games_mutex_);
  const std::optional<text::Uuid> before = current_live_;
  current_live_ = now_live;
  // With the live unchanged nothing is opened or closed, whatever active_ids holds.
  if (before == now_live) return;
  if (before) {
    // Read once, so that all sessions of the old live get the same end time.
    const std::int64_t ended_at = clock_->now_ms();
    for (auto& [id, entry] : games_) close_game_session(id, entry, ended_at);
  }
  if (!now_live) return;
  // A game whose connect took the lock before this one counts as active even when the ids were
  // read before it connected.
  std::vector<text::Uuid> ids = active_ids;
  for (const auto& [id, entry] : games_) {
    if (entry.connected) ids.push_back(id);
  }
  // An id can come from both active_ids and the connected entries; unique only removes neighbours,
  // hence the sort. Sessions therefore open in id order, and active_game then reports the largest
  // id among them.
  std::ranges::sort(ids);
  const auto [first, last] = std::ranges::unique(ids);
  ids.erase(first, last);
  for (const text::Uuid& id : ids) {
    const auto it = games_.find(id);
    // An id without an entry has no known name or platform, so it gets no session until connect
    // adds one.
    if (it == games_.end()) continue;
    Entry& entry = it->second;
    start_game_session(id, entry, *now_live);
    // Closing the old live's sessions also cancelled the idle timers. The new timer counts from
    // the original idle moment, so a change of live does not lengthen the grace time.
    if (!entry.connected && entry.idle_instant_mono_ms) schedule_idle_expiry(id, entry, *entry.idle_instant_mono_ms);
  }
}

void SessionRegistry::start_game_session(const text::Uuid& game_id, Entry& entry, const text::Uuid& live_id) {
  if (entry.platform == GamePlatform::None || entry.session_open) return;
  entry.game_session_id = ids_.v7();
  entry.session_open = true;
  entry.seq = next_sequence();
  sessions_->open(entry.game_session_id, live_id, game_id, entry.platform);
  kLog.info("local_api.session.started",
            {{"game_id", game_id.to_string()}, {"game_session_id", entry.game_session_id.to_string()}});
  if (spawn_ && configs_) {
    // The abort function is dropped on purpose: closing the session does not cancel the config
    // task.
    static_cast<void>(spawn_(ensure_config_task(configs_, game_id, entry.config_version), "local_api.config_ensure"));
  }
}

// Can be called for a game without an open session, in which case it only cancels the timer.
// game_session_id keeps its old value after closing, so readers must check session_open first.
void SessionRegistry::close_game_session(const text::Uuid& game_id, Entry& entry, std::int64_t ended_at_ms) {
  if (entry.timer) {
    entry.timer();
    entry.timer = nullptr;
  }
  if (!entry.session_open) return;
  entry.session_open = false;
  sessions_->close(entry.game_session_id, ended_at_ms);
  kLog.info("local_api.session.ended",
            {{"game_id", game_id.to_string()}, {"game_session_id", entry.game_session_id.to_string()}});
}

void SessionRegistry::schedule_idle_expiry(const text::Uuid& game_id, Entry& entry, std::int64_t instant_mono_ms) {
  if (!entry.session_open || !spawn_) return;
  const std::uint64_t generation = next_sequence();
  // The caller holds games_mutex_, so a task that wakes at once waits in expire until the
  // generation and the timer below are stored.
  auto handle = spawn_(idle_expiry_task(weak_from_this(), clock_, game_id, instant_mono_ms, generation),
                       "local_api.idle_expiry");
  entry.timer_generation = generation;
  if (entry.timer) entry.timer();
  entry.timer = std::move(handle);
}

// Holds only a weak_ptr, so a sleeping timer does not keep the registry alive.
boost::asio::awaitable<void> SessionRegistry::idle_expiry_task(std::weak_ptr<SessionRegistry> registry,
                                                               std::shared_ptr<async::Clock> clock, text::Uuid game_id,
                                                               std::int64_t instant_mono_ms,
                                                               std::uint64_t generation) {
  co_await clock->sleep_until(instant_mono_ms + kSessionGraceMs);
  if (auto alive = registry.lock()) alive->expire(game_id, generation);
}

void SessionRegistry::expire(const text::Uuid& game_id, std::uint64_t generation) {
  std::lock_guard lock(games_mutex_);
  const auto it = games_.find(game_id);
  if (it == games_.end()) return;
  Entry& entry = it->second;
  // An abort can come too late for a task already waiting on the mutex. If timer 7 was replaced by
  // timer 9, task 7 stops here on the generation check; after a reconnect it stops on connected.
  if (entry.connected || !entry.timer || entry.timer_generation != generation) return;
  entry.timer = nullptr;  // this task is ending: released, not aborted
  // The session ends at the moment the game went idle, not at the later moment when the grace time
  // ran out.
  if (entry.idle_instant_mono_ms) close_game_session(game_id, entry, entry.idle_at_ms);
}

// Looks at session_open and not at connected, so a game within its grace time still returns its
// session.
std::optional<text::Uuid> SessionRegistry::find_connected_game(const text::Uuid& game_id) const {
  std::lock_guard lock(games_mutex_);
  const auto it = games_.find(game_id);
  if (it == games_.end() || !it->second.session_open) return std::nullopt;
  return it->second.game_session_id;
}

std::optional<SessionRegistry::ActiveGame> SessionRegistry::active_game() const {
  std::lock_guard lock(games_mutex_);
  const Entry* best = nullptr;
  const text::Uuid* best_id = nullptr;
  for (const auto& [id, entry] : games_) {
    if (!entry.session_open) continue;
    // The highest seq is the session opened last. Reconnecting to an open session does not change
    // its seq and so does not move the game ahead.
    if (best == nullptr || entry.seq > best->seq) {
      best = &entry;
      best_id = &id;
    }
  }
  if (best == nullptr) return std::nullopt;
  return ActiveGame{*best_id, best->name, best->game_session_id};
}

}  // namespace qv::local_api
