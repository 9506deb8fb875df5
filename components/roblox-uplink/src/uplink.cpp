// roblox_uplink/src/uplink.cpp - the live, the games and the outbox operations of the uplink.
#include "qv/roblox_uplink/uplink.hpp"

#include <utility>

#include "core.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/value.hpp"
#include "qv/roblox_uplink/outbox.hpp"
#include "qv/roblox_uplink/store.hpp"

namespace qv::roblox_uplink {
namespace {

// GCC 12 mishandles temporaries in coroutines: log lines are written from plain functions, and
// every awaitable is named before it is awaited.
void log_db_failed(std::string_view what, const UplinkError& error) {
  kUplinkLog.error("roblox_uplink.db_failed", {{"what", what}, {"error", error.message()}});
}

void log_state_save_failed(const UplinkError& error) {
  kUplinkLog.error("roblox_uplink.state_save_failed", {{"error", error.message()}});
}

// The rows of one event, one per active game, built under the lock; empty when it is not queued.
std::vector<OutboxRow> rows_for_event(UplinkCore& core, json::Value& event) {
  if (!event.is_object()) return {};
  const auto id = event.find("id");
  const auto live = event.find("live_id");
  if (id == event.end() || !id->is_string() || live == event.end() || !live->is_string()) return {};
  if (const auto test = event.find("test"); test != event.end() && test->is_boolean() && test->get<bool>()) return {};
  const std::string event_id = id->get<std::string>();
  const std::string live_id = live->get<std::string>();

  std::vector<OutboxRow> rows;
  std::lock_guard lock(core.mutex);
  if (core.state.live_id != live_id) return {};
  const std::int64_t now = core.stored_now_ms();
  for (const auto& [game_id, game] : core.state.games) {
    if (game.state != UplinkState::Active) continue;
    event["game_id"] = game_id;
    rows.push_back(OutboxRow{0, game_id, live_id, event_id, json::to_text(event), now});
  }
  return rows;
}

// Wakes the workers of the games that still exist.
void wake_games(UplinkCore& core, const std::vector<std::string>& game_ids) {
  std::vector<std::shared_ptr<async::Notify>> wakes;
  {
    std::lock_guard lock(core.mutex);
    for (const std::string& game_id : game_ids) {
      if (const auto game = core.state.games.find(game_id); game != core.state.games.end()) {
        wakes.push_back(game->second.wake);
      }
    }
  }
  for (const auto& wake : wakes) wake->notify();
}

// The insert is awaited until the writer has queued it, not until it is committed: a full queue
// still holds the caller back, and consecutive events then share one commit. The games' workers
// are woken once the rows are committed, so a worker never reads before them.
boost::asio::awaitable<void> push_event_on(std::shared_ptr<UplinkCore> core, json::Value event) {
  std::vector<OutboxRow> rows = rows_for_event(*core, event);
  if (rows.empty()) co_return;
  std::vector<std::string> game_ids;
  game_ids.reserve(rows.size());
  for (const OutboxRow& row : rows) game_ids.push_back(row.game_id);
  StoreJob insert = [rows = std::move(rows)](db::Connection& connection) {
    if (auto inserted = insert_outbox_rows(connection, rows); !inserted) log_db_failed("push_event", inserted.error());
  };
  auto committed = [core, game_ids = std::move(game_ids)] { wake_games(*core, game_ids); };
  auto queueing = core->parts.store->queue(std::move(insert), std::move(committed));
  auto queued = co_await std::move(queueing);
  if (!queued) log_db_failed("push_event", queued.error());
}

struct StartingWorker {
  std::string game_id;
  std::shared_ptr<async::Notify> wake;
};

// Starts the workers without the lock (a task may run at once on the caller's thread), then hands
// each game its abort; a worker whose game went, or whose uplink was released, meanwhile is
// stopped again.
void start_workers(const std::shared_ptr<UplinkCore>& core, std::vector<StartingWorker> starting) {
  for (StartingWorker& worker : starting) {
    AbortTask abort =
        core->parts.spawn(uplink_worker_task(core, worker.game_id, worker.wake, core->next_seed()), "roblox-uplink-worker");
    bool kept = false;
    {
      std::lock_guard lock(core->mutex);
      const auto game = core->state.games.find(worker.game_id);
      if (!core->state.released && game != core->state.games.end() && game->second.wake == worker.wake) {
        game->second.worker = abort;
        kept = true;
      }
    }
    if (!kept && abort) abort();
  }
}

boost::asio::awaitable<void> apply_sessions_on(std::shared_ptr<UplinkCore> core, std::vector<SessionPair> pairs,
                                               bool resume_forbidden) {
  std::vector<std::string> noted;
  std::vector<StartingWorker> starting;
  {
    std::lock_guard lock(core->mutex);
    if (resume_forbidden) {
      for (auto& [game_id, game] : core->state.games) {
        if (game.state != UplinkState::PausedForbidden) continue;
        game.state = UplinkState::Active;
        noted.push_back(game_id);
      }
    }
    for (SessionPair& pair : pairs) {
      auto [entry, created] = core->state.games.try_emplace(pair.game_id);
      GameUplink& game = entry->second;
      if (created || game.session_id != pair.session_id || game.state == UplinkState::PausedInactive) {
        game.session_id = std::move(pair.session_id);
        game.state = UplinkState::Active;
      }
      if (!game.worker) {
        game.worker = [] {};  // replaced by the task's abort once it is started, outside the lock
        starting.push_back({pair.game_id, game.wake});
      }
      noted.push_back(std::move(pair.game_id));
    }
  }
  start_workers(core, std::move(starting));
  auto saving = core->save_game_states(std::move(noted));
  co_await std::move(saving);
  core->wake_all();
}

boost::asio::awaitable<void> session_ended_on(std::shared_ptr<UplinkCore> core, std::string game_id,
                                              std::string session_id) {
  bool removed = false;
  AbortTask worker;
  {
    std::lock_guard lock(core->mutex);
    if (const auto game = core->state.games.find(game_id);
        game != core->state.games.end() && game->second.session_id == session_id) {
      worker = std::move(game->second.worker);
      core->state.games.erase(game);
      removed = true;
    }
  }
  if (worker) worker();
  auto drop = [game_id, session_id, removed](db::Connection& connection) {
    return drop_ended_session(connection, game_id, session_id, removed);
  };
  auto dropping = run_store_job<void>(*core->parts.store, std::move(drop));
  auto dropped = co_await std::move(dropping);
  if (!dropped) log_db_failed("session_ended", dropped.error());
}

boost::asio::awaitable<void> set_live_on(std::shared_ptr<UplinkCore> core, std::string live_id) {
  {
    std::lock_guard lock(core->mutex);
    if (core->state.live_id != live_id) {
      core->state.live_id = live_id;
      core->state.live_confirmed = false;
    }
  }
  auto clear = [live_id](db::Connection& connection) { return clear_other_lives(connection, live_id); };
  auto clearing = run_store_job<void>(*core->parts.store, std::move(clear));
  auto cleared = co_await std::move(clearing);
  if (!cleared) log_db_failed("clear_other_lives", cleared.error());
  core->wake_all();
}

boost::asio::awaitable<void> clear_live_on(std::shared_ptr<UplinkCore> core, std::string previous_live_id) {
  std::string keep;
  {
    std::lock_guard lock(core->mutex);
    if (core->state.live_id && *core->state.live_id != previous_live_id) {
      keep = *core->state.live_id;
    } else {
      core->state.live_id.reset();
      core->state.live_confirmed = false;
      for (auto& [game_id, game] : core->state.games) ++game.generation;
    }
  }
  auto clear = [keep](db::Connection& connection) { return clear_other_lives(connection, keep); };
  auto clearing = run_store_job<void>(*core->parts.store, std::move(clear));
  auto cleared = co_await std::move(clearing);
  if (!cleared) log_db_failed("clear_live", cleared.error());
  core->wake_all();
}

}  // namespace

std::uint64_t UplinkCore::next_seed() {
  text::Uuid id;
  {
    std::lock_guard lock(ids_mutex_);
    id = ids_.v7();
  }
  std::uint64_t seed = 0;
  for (std::size_t i = 8; i < 16; ++i) seed = (seed << 8U) | id.bytes()[i];
  return seed;
}

void UplinkCore::wake_all() {
  // A wake-up may resume its worker at once on this thread, so it is raised without the lock.
  std::vector<std::shared_ptr<async::Notify>> wakes;
  {
    std::lock_guard lock(mutex);
    for (const auto& [game_id, game] : state.games) wakes.push_back(game.wake);
  }
  for (const auto& wake : wakes) wake->notify();
}

boost::asio::awaitable<void> UplinkCore::save_game_states(std::vector<std::string> game_ids) {
  std::vector<StateRow> rows;
  {
    std::lock_guard lock(mutex);
    const std::int64_t now = stored_now_ms();
    for (const std::string& game_id : game_ids) {
      const auto game = state.games.find(game_id);
      if (game == state.games.end()) continue;
      rows.push_back(StateRow{game_id, game->second.session_id, game->second.state, game->second.attempt, 0,
                              game->second.last_code, now});
    }
  }
  if (rows.empty()) co_return;
  auto save = [rows = std::move(rows)](db::Connection& connection) { return upsert_state_rows(connection, rows); };
  auto saving = run_store_job<void>(*parts.store, std::move(save));
  auto saved = co_await std::move(saving);
  if (!saved) log_state_save_failed(saved.error());
}

Spawn spawn_on(async::Runtime& runtime) {
  return [&runtime](boost::asio::awaitable<void> task, std::string_view name) -> AbortTask {
    async::TaskHandle handle = runtime.spawn(std::move(task), name);
    return [handle] { handle.abort(); };
  };
}

std::shared_ptr<Uplink> Uplink::create(UplinkParts parts) {
  return std::shared_ptr<Uplink>(new Uplink(std::make_shared<UplinkCore>(std::move(parts))));
}

Uplink::Uplink(std::shared_ptr<UplinkCore> core) : core_(std::move(core)) {}

Uplink::~Uplink() {
  std::vector<AbortTask> workers;
  {
    std::lock_guard lock(core_->mutex);
    core_->state.released = true;
    for (auto& [game_id, game] : core_->state.games) workers.push_back(std::exchange(game.worker, AbortTask()));
  }
  for (const AbortTask& abort : workers) {
    if (abort) abort();
  }
}

boost::asio::awaitable<void> Uplink::push_event(json::Value event) { return push_event_on(core_, std::move(event)); }

boost::asio::awaitable<void> Uplink::apply_sessions(std::vector<SessionPair> pairs, bool resume_forbidden) {
  return apply_sessions_on(core_, std::move(pairs), resume_forbidden);
}

boost::asio::awaitable<void> Uplink::session_ended(std::string game_id, std::string session_id) {
  return session_ended_on(core_, std::move(game_id), std::move(session_id));
}

boost::asio::awaitable<void> Uplink::set_live(std::string live_id) { return set_live_on(core_, std::move(live_id)); }

boost::asio::awaitable<void> Uplink::clear_live(std::string previous_live_id) {
  return clear_live_on(core_, std::move(previous_live_id));
}

void Uplink::note_pending_live(std::optional<std::string> live_id) {
  std::lock_guard lock(core_->mutex);
  core_->state.pending_lives.push_back(std::move(live_id));
}

void Uplink::confirm_live(const std::optional<std::string>& candidate) {
  std::lock_guard lock(core_->mutex);
  core_->state.pending_lives.clear();
  if (candidate && core_->state.live_id == candidate) core_->state.live_confirmed = true;
}

void Uplink::confirm_pending() {
  std::lock_guard lock(core_->mutex);
  if (core_->state.pending_lives.empty()) return;
  const std::optional<std::string> oldest = std::move(core_->state.pending_lives.front());
  core_->state.pending_lives.pop_front();
  if (oldest && core_->state.live_id == oldest) core_->state.live_confirmed = true;
}

void Uplink::wake_all() { core_->wake_all(); }

UplinkSnapshot Uplink::snapshot() const {
  std::lock_guard lock(core_->mutex);
  UplinkSnapshot out{core_->state.live_id, core_->state.live_confirmed, {}};
  for (const auto& [game_id, game] : core_->state.games) {
    out.games.push_back(GameSnapshot{game_id, game.session_id, game.state, game.attempt, game.last_code, game.mailbox});
  }
  return out;
}

}  // namespace qv::roblox_uplink
