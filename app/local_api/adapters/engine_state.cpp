// local_api/adapters/engine_state.cpp - rule memory: cache, read-only loads, writer jobs.
#include "local_api/adapters/engine_state.hpp"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "qv/db/transaction.hpp"

namespace qv::app::local_api {

using qv::local_api::EngineState;
using qv::local_api::EngineStateChange;

namespace {

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS rules_cooldowns (\n"
    "  user_id TEXT NOT NULL,\n"
    "  game_id TEXT NOT NULL,\n"
    "  rule_id TEXT NOT NULL,\n"
    "  last_fire_ms INTEGER NOT NULL CHECK (last_fire_ms >= 0),\n"
    "  PRIMARY KEY (user_id, game_id, rule_id)\n"
    ") WITHOUT ROWID;\n"
    "CREATE TABLE IF NOT EXISTS rules_counters (\n"
    "  user_id TEXT NOT NULL,\n"
    "  game_id TEXT NOT NULL,\n"
    "  live_id TEXT NOT NULL,\n"
    "  rule_id TEXT NOT NULL,\n"
    "  likes INTEGER NOT NULL CHECK (likes >= 0),\n"
    "  updated_ms INTEGER NOT NULL CHECK (updated_ms >= 0),\n"
    "  PRIMARY KEY (user_id, game_id, live_id, rule_id)\n"
    ") WITHOUT ROWID;";

constexpr std::string_view kUpsertCooldown =
    "INSERT INTO rules_cooldowns (user_id, game_id, rule_id, last_fire_ms) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(user_id, game_id, rule_id) DO UPDATE SET last_fire_ms = excluded.last_fire_ms";
constexpr std::string_view kUpsertCounter =
    "INSERT INTO rules_counters (user_id, game_id, live_id, rule_id, likes, updated_ms) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(user_id, game_id, live_id, rule_id) DO UPDATE SET likes = excluded.likes, "
    "updated_ms = excluded.updated_ms";

using StorageKey = std::pair<std::string, std::string>;  // user id, game id
using CounterKey = std::pair<std::string, std::string>;  // live id, rule id

template <class Value>
using TextMap = std::map<std::string, Value, std::less<>>;
using TextSet = std::set<std::string, std::less<>>;

struct CounterRow {
  std::string rule_id;
  std::int64_t likes = 0;
  std::int64_t updated_ms = 0;
};
// One live's counter rows: its id is copied once for all of them.
struct LiveRows {
  std::string live_id;
  std::vector<CounterRow> counters;
};

// A counter's bookkeeping beside its value in the cached state.
struct CounterMark {
  std::int64_t updated_ms = 0;  // the time of the save that changed it
  bool pending = false;         // the key's next job writes it
};
using CounterMarks = TextMap<TextMap<CounterMark>>;  // live id -> rule id -> mark

// What the key's next job writes besides the counters marked pending, with the values the cache
// holds at the time the job runs, so a burst of saves of one key costs one job.
struct Pending {
  bool full = false;
  std::size_t counters = 0;  // counters marked pending
  TextSet cooldowns;
  TextSet removed_cooldowns;
  std::set<CounterKey> removed_counters;

  [[nodiscard]] static Pending full_write() {
    Pending pending;
    pending.full = true;
    return pending;
  }
  [[nodiscard]] bool empty() const {
    return !full && counters == 0 && cooldowns.empty() && removed_cooldowns.empty() && removed_counters.empty();
  }
};

struct Entry {
  EngineState state;
  CounterMarks marks;  // one per counter of `state`
  bool needs_full_write = false;
  Pending pending;
  bool queued = false;  // a job of the key waits on the writer and has not taken its rows yet
};

// What one job writes.
struct Rows {
  bool full = false;
  std::vector<std::pair<std::string, std::int64_t>> cooldowns;
  std::vector<LiveRows> counters;
  std::vector<std::string> removed_cooldowns;  // incremental only
  std::vector<CounterKey> removed_counters;    // incremental only
};

std::int64_t stored_likes(std::uint64_t likes) {
  // The rule evaluation holds totals at the signed maximum; anything above would wrap negative.
  return likes > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(likes);
}

std::expected<void, db::Error> persist_engine_state(db::Connection& connection, const StorageKey& key,
                                                    const Rows& rows) {
  auto savepoint = db::Savepoint::open(connection, "rules_state");
  if (!savepoint) return std::unexpected(savepoint.error());
  const auto& [user_id, game_id] = key;
  const auto run = [](const std::expected<std::int64_t, db::Error>& done) -> std::expected<void, db::Error> {
    if (!done) return std::unexpected(done.error());
    return {};
  };
  if (rows.full) {
    if (auto done = run(connection.execute("DELETE FROM rules_cooldowns WHERE user_id = ?1 AND game_id = ?2",
                                           user_id, game_id));
        !done) {
      return done;
    }
    if (auto done = run(connection.execute("DELETE FROM rules_counters WHERE user_id = ?1 AND game_id = ?2",
                                           user_id, game_id));
        !done) {
      return done;
    }
  }
  for (const std::string& rule_id : rows.removed_cooldowns) {
    if (auto done = run(connection.execute(
            "DELETE FROM rules_cooldowns WHERE user_id = ?1 AND game_id = ?2 AND rule_id = ?3", user_id, game_id,
            rule_id));
        !done) {
      return done;
    }
  }
  for (const auto& [live_id, rule_id] : rows.removed_counters) {
    if (auto done = run(connection.execute("DELETE FROM rules_counters WHERE user_id = ?1 AND game_id = ?2 AND "
                                           "live_id = ?3 AND rule_id = ?4",
                                           user_id, game_id, live_id, rule_id));
        !done) {
      return done;
    }
  }
  for (const auto& [rule_id, last_fire_ms] : rows.cooldowns) {
    if (auto done = run(connection.execute(kUpsertCooldown, user_id, game_id, rule_id, last_fire_ms)); !done) {
      return done;
    }
  }
  for (const LiveRows& live : rows.counters) {
    for (const CounterRow& row : live.counters) {
      if (auto done = run(connection.execute(kUpsertCounter, user_id, game_id, live.live_id, row.rule_id, row.likes,
                                             row.updated_ms));
          !done) {
        return done;
      }
    }
  }
  return savepoint->release();
}

std::expected<Entry, db::Error> read_entry(const std::filesystem::path& path, const StorageKey& key) {
  auto connection = db::open_read_connection(path);
  if (!connection) return std::unexpected(connection.error());
  Entry entry;
  {
    auto statement =
        connection->prepare("SELECT rule_id, last_fire_ms FROM rules_cooldowns WHERE user_id = ?1 AND game_id = ?2");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(key.first, key.second); !bound) return std::unexpected(bound.error());
    for (;;) {
      auto row = statement->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      entry.state.cooldowns[statement->column_text(0)] = statement->column_int64(1);
    }
  }
  auto statement = connection->prepare(
      "SELECT live_id, rule_id, likes, updated_ms FROM rules_counters WHERE user_id = ?1 AND game_id = ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(key.first, key.second); !bound) return std::unexpected(bound.error());
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    std::string live_id = statement->column_text(0);
    std::string rule_id = statement->column_text(1);
    const std::int64_t likes = statement->column_int64(2);
    entry.state.counters[live_id][rule_id] = likes < 0 ? 0 : static_cast<std::uint64_t>(likes);
    entry.marks[std::move(live_id)][std::move(rule_id)] = CounterMark{statement->column_int64(3), false};
  }
  return entry;
}

// What a save of `next` changes in `cached`; the views point into `next`.
EngineStateChange difference(const EngineState& cached, const EngineState& next) {
  EngineStateChange change;
  for (const auto& [rule_id, last_fire_ms] : next.cooldowns) {
    const auto found = cached.cooldowns.find(rule_id);
    if (found == cached.cooldowns.end() || found->second != last_fire_ms) change.cooldowns.emplace_back(rule_id);
  }
  for (const auto& [rule_id, last_fire_ms] : cached.cooldowns) {
    if (!next.cooldowns.contains(rule_id)) change.removed_cooldowns.push_back(rule_id);
  }
  for (const auto& [live_id, rules] : next.counters) {
    const auto cached_live = cached.counters.find(live_id);
    for (const auto& [rule_id, likes] : rules) {
      if (cached_live != cached.counters.end()) {
        const auto found = cached_live->second.find(rule_id);
        if (found != cached_live->second.end() && found->second == likes) continue;
      }
      change.counters.emplace_back(live_id, rule_id);
    }
  }
  for (const auto& [live_id, rules] : cached.counters) {
    const auto next_live = next.counters.find(live_id);
    for (const auto& [rule_id, likes] : rules) {
      if (next_live == next.counters.end() || !next_live->second.contains(rule_id)) {
        change.removed_counters.emplace_back(live_id, rule_id);
      }
    }
  }
  return change;
}

// Notes a change that the entry's state already holds: what the key's next job writes, and
// `now_ms` as the change time of every changed counter.
void record(Entry& entry, const EngineStateChange& change, std::int64_t now_ms) {
  Pending& pending = entry.pending;
  for (const std::string_view rule_id : change.cooldowns) {
    if (const auto removed = pending.removed_cooldowns.find(rule_id); removed != pending.removed_cooldowns.end()) {
      pending.removed_cooldowns.erase(removed);
    }
    if (!pending.cooldowns.contains(rule_id)) pending.cooldowns.emplace(rule_id);
  }
  for (const std::string& rule_id : change.removed_cooldowns) {
    if (const auto kept = pending.cooldowns.find(rule_id); kept != pending.cooldowns.end()) pending.cooldowns.erase(kept);
    pending.removed_cooldowns.insert(rule_id);
  }
  for (const auto& [live_id, rule_id] : change.counters) {
    auto live = entry.marks.find(live_id);
    if (live == entry.marks.end()) live = entry.marks.emplace(std::string(live_id), TextMap<CounterMark>{}).first;
    auto mark = live->second.find(rule_id);
    if (mark == live->second.end()) mark = live->second.emplace(std::string(rule_id), CounterMark{}).first;
    mark->second.updated_ms = now_ms;
    if (!mark->second.pending) {
      mark->second.pending = true;
      ++pending.counters;
    }
    if (!pending.removed_counters.empty()) pending.removed_counters.erase(CounterKey(live_id, rule_id));
  }
  for (const auto& removed : change.removed_counters) {
    const auto& [live_id, rule_id] = removed;
    if (const auto live = entry.marks.find(live_id); live != entry.marks.end()) {
      if (const auto mark = live->second.find(rule_id); mark != live->second.end()) {
        if (mark->second.pending) --pending.counters;
        live->second.erase(mark);
      }
      if (live->second.empty()) entry.marks.erase(live);
    }
    pending.removed_counters.insert(removed);
  }
}

std::int64_t updated_ms_of(const Entry& entry, const std::string& live_id, const std::string& rule_id) {
  const auto live = entry.marks.find(live_id);
  if (live == entry.marks.end()) return 0;
  const auto mark = live->second.find(rule_id);
  return mark == live->second.end() ? 0 : mark->second.updated_ms;
}

// Every row of the entry.
Rows full_rows(const Entry& entry) {
  Rows rows;
  rows.full = true;
  rows.cooldowns.assign(entry.state.cooldowns.begin(), entry.state.cooldowns.end());
  for (const auto& [live_id, rules] : entry.state.counters) {
    LiveRows& live = rows.counters.emplace_back(LiveRows{live_id, {}});
    live.counters.reserve(rules.size());
    for (const auto& [rule_id, likes] : rules) {
      live.counters.push_back(CounterRow{rule_id, stored_likes(likes), updated_ms_of(entry, live_id, rule_id)});
    }
  }
  return rows;
}

// The rows of the entry's pending changes, with the values the entry holds now.
Rows pending_rows(const Entry& entry) {
  Rows rows;
  for (const std::string& rule_id : entry.pending.cooldowns) {
    if (const auto found = entry.state.cooldowns.find(rule_id); found != entry.state.cooldowns.end()) {
      rows.cooldowns.emplace_back(rule_id, found->second);
    }
  }
  if (entry.pending.counters > 0) {
    for (const auto& [live_id, marks] : entry.marks) {
      const auto live = entry.state.counters.find(live_id);
      if (live == entry.state.counters.end()) continue;
      LiveRows* written = nullptr;
      for (const auto& [rule_id, mark] : marks) {
        if (!mark.pending) continue;
        if (const auto found = live->second.find(rule_id); found != live->second.end()) {
          if (written == nullptr) written = &rows.counters.emplace_back(LiveRows{live_id, {}});
          written->counters.push_back(CounterRow{rule_id, stored_likes(found->second), mark.updated_ms});
        }
      }
    }
  }
  rows.removed_cooldowns.assign(entry.pending.removed_cooldowns.begin(), entry.pending.removed_cooldowns.end());
  rows.removed_counters.assign(entry.pending.removed_counters.begin(), entry.pending.removed_counters.end());
  return rows;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

struct SqliteEngineStateStore::Cache {
  std::mutex mutex;  // guards entries and change
  std::map<StorageKey, Entry> entries;
  EngineStateChange change;  // what the running `update` changed; keeps its room from one update to the next

  // The queue refused the key's job: its changes wait for the next save, as a full write.
  void not_queued(const StorageKey& key) {
    std::lock_guard lock(mutex);
    Entry& entry = entries[key];
    entry.queued = false;
    entry.needs_full_write = true;
    entry.pending = Pending::full_write();
  }
  // On the writer, as the key's job starts: the rows it writes.
  Rows take(const StorageKey& key) {
    std::lock_guard lock(mutex);
    Entry& entry = entries[key];
    Rows rows = entry.pending.full ? full_rows(entry) : pending_rows(entry);
    if (entry.pending.full || entry.pending.counters > 0) {
      for (auto& [live_id, marks] : entry.marks) {
        for (auto& [rule_id, mark] : marks) mark.pending = false;
      }
    }
    entry.pending = Pending{};
    entry.queued = false;
    return rows;
  }
  // After a job's outcome: a failure marks the key; only a committed full write clears the mark,
  // since an incremental commit does not carry the rows an earlier failed job lost.
  void job_done(const StorageKey& key, bool full, bool committed) {
    std::lock_guard lock(mutex);
    const auto found = entries.find(key);
    if (found == entries.end()) return;
    if (!committed) {
      // The rows are lost with the job (or it never ran and took none): rewrite the key.
      found->second.needs_full_write = true;
      found->second.pending = Pending::full_write();
      found->second.queued = false;
    } else if (full) {
      found->second.needs_full_write = false;
    }
  }
};

bool is_storage_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

boost::asio::awaitable<std::expected<void, std::string>> ensure_engine_schema(db::Database database) {
  auto created = co_await database.write([](db::Connection& connection) { return connection.execute_script(kSchema); });
  if (created) co_return std::expected<void, std::string>{};
  switch (created.error().code) {
    case db::Code::WriterGone:
      co_return std::unexpected(std::string("el hilo escritor terminó"));
    case db::Code::WriterNoAnswer:
      co_return std::unexpected(std::string("el hilo escritor no respondió"));
    default:
      co_return std::unexpected(created.error().message());
  }
}

SqliteEngineStateStore::SqliteEngineStateStore(db::Database database, CurrentUserId current_user_id,
                                               std::shared_ptr<async::Clock> clock)
    : database_(std::move(database)),
      current_user_id_(std::move(current_user_id)),
      clock_(std::move(clock)),
      cache_(std::make_shared<Cache>()) {}

SqliteEngineStateStore::~SqliteEngineStateStore() = default;

namespace {

// True when the entry's changes need a job of their own now: no job of the key waits to take them.
bool take_turn(Entry& entry) {
  if (entry.needs_full_write) entry.pending.full = true;
  if (entry.pending.empty() || entry.queued) return false;
  entry.queued = true;
  return true;
}

// Queues the key's job, which takes its rows when it runs (`full` is known only then). True when
// queued; a job that cannot be queued leaves the key marked for a full write.
bool queue_job(const db::Database& database, const std::shared_ptr<SqliteEngineStateStore::Cache>& cache,
               const StorageKey& key) {
  struct Job {
    std::shared_ptr<SqliteEngineStateStore::Cache> cache;
    StorageKey key;
    bool full = false;
  };
  auto shared = std::make_shared<Job>(Job{cache, key});
  auto run = [shared](db::Connection& connection) {
    const Rows rows = shared->cache->take(shared->key);
    shared->full = rows.full;
    return persist_engine_state(connection, shared->key, rows);
  };
  auto done = [shared](bool committed) { shared->cache->job_done(shared->key, shared->full, committed); };
  if (database.write_detached(kEngineStateJob, std::move(run), std::move(done))) return true;
  cache->not_queued(key);
  return false;
}

std::optional<StorageKey> storage_key(const CurrentUserId& current_user_id, const text::Uuid& game_id) {
  std::optional<std::string> user_id = current_user_id ? current_user_id() : std::nullopt;
  std::string game = game_id.to_string();
  if (!user_id || !is_storage_id(*user_id) || !is_storage_id(game)) return std::nullopt;
  return StorageKey{std::move(*user_id), std::move(game)};
}

}  // namespace

std::expected<EngineState, std::string> SqliteEngineStateStore::load(const text::Uuid& game_id) {
  std::optional<StorageKey> key = storage_key(current_user_id_, game_id);
  if (!key) return EngineState{};
  {
    std::lock_guard lock(cache_->mutex);
    if (const auto found = cache_->entries.find(*key); found != cache_->entries.end()) return found->second.state;
  }
  auto read = read_entry(database_.path(), *key);
  if (!read) return std::unexpected(read.error().message());
  std::lock_guard lock(cache_->mutex);
  // A save that ran while the file was read holds the newer state.
  auto [entry, added] = cache_->entries.try_emplace(*key, std::move(*read));
  return entry->second.state;
}

std::expected<void, std::string> SqliteEngineStateStore::save(const text::Uuid& game_id, const EngineState& state) {
  std::optional<StorageKey> key = storage_key(current_user_id_, game_id);
  if (!key) return std::unexpected(std::string(kNoSession));
  const std::int64_t now_ms = clock_->now_ms();
  {
    std::lock_guard lock(cache_->mutex);
    auto [found, fresh] = cache_->entries.try_emplace(*key);
    Entry& entry = found->second;
    const EngineStateChange change = difference(entry.state, state);
    entry.state = state;
    record(entry, change, now_ms);
    if (fresh) entry.needs_full_write = true;
    if (!take_turn(entry)) return {};
  }
  if (queue_job(database_, cache_, *key)) jobs_queued_.fetch_add(1, std::memory_order_relaxed);
  return {};
}

qv::local_api::EngineStateUpdate SqliteEngineStateStore::update(const text::Uuid& game_id,
                                                                qv::local_api::EngineStateEdit& edit) {
  std::optional<StorageKey> key = storage_key(current_user_id_, game_id);
  if (!key) {
    // Nothing is read or written without a key: the edit runs on an empty memory.
    EngineState none;
    EngineStateChange change;
    edit.apply(none, change);
    if (change.empty()) return {};
    return {std::nullopt, std::string(kNoSession)};
  }
  const std::int64_t now_ms = clock_->now_ms();
  std::unique_lock lock(cache_->mutex);
  auto found = cache_->entries.find(*key);
  if (found == cache_->entries.end()) {
    lock.unlock();
    auto read = read_entry(database_.path(), *key);
    if (!read) return {read.error().message(), std::nullopt};
    lock.lock();
    // A save that ran while the file was read holds the newer state.
    found = cache_->entries.try_emplace(*key, std::move(*read)).first;
  }
  Entry& entry = found->second;
  EngineStateChange& change = cache_->change;
  change.clear();
  edit.apply(entry.state, change);
  if (change.empty()) return {};
  record(entry, change, now_ms);
  if (!take_turn(entry)) return {};
  lock.unlock();
  if (queue_job(database_, cache_, *key)) jobs_queued_.fetch_add(1, std::memory_order_relaxed);
  return {};
}

}  // namespace qv::app::local_api
