// local_api/adapters/engine_state.hpp - the games' rule memory kept in agent.db across restarts.
//
// Two tables, `rules_cooldowns` and `rules_counters`, keyed by the signed-in user and the game
// (both lower-case hyphenated UUID text; anything else has no storage key). `load` serves from
// the store's cache, filling it on the first read of a key over a read-only connection of its
// own; a failed read is reported and leaves the cache as it was. `save` compares with the cache,
// updates it at once and queues one `persist_engine_state` job on the writer without waiting:
// nothing when nothing changed, every row of the key (after deleting them) for a key the cache
// did not hold or that is marked for a full write, otherwise only the changed rows and the
// deletes of the rows the new state no longer holds. A key has at most one job waiting on the
// writer: saves made while it waits add their rows to it, and it writes the values the cache holds
// when it runs. A key is marked for a full write when its job could not be queued or was not
// committed; only the commit of a full write clears the mark.
// A counter's `updated_ms` is the time of the save that changed it. `update` is load and save in
// one, without copies: the edit runs on the cached memory itself (under the cache's mutex) and
// lists what it changed, so nothing is compared.
//
// The cache is one per store object: a second store on the same file sees it as a new process.
//
//   SqliteEngineStateStore store(database, current_user_id, clock);
//   auto state = store.load(game_id);              // blocking the first time per key
//   auto saved = store.save(game_id, new_state);   // never waits for the writer
//   auto updated = store.update(game_id, edit);    // both, in place
//
// Lives on: any thread; one mutex guards the cache, never held while reading the file or queueing.
// Errors: `load` fails with the database's text; `save` fails with "sin sesión" without a key
// (`update` with either);
// `ensure_engine_schema` with the writer's or the database's text.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/db/database.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::app::local_api {

inline constexpr std::string_view kNoSession = "sin sesión";
inline constexpr std::string_view kEngineStateJob = "rules_state";

// The signed-in user's id, or none.
using CurrentUserId = std::function<std::optional<std::string>()>;

// Creates both tables (if missing) as one writer job, waiting for room in the queue.
[[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> ensure_engine_schema(db::Database database);

// True for 36 characters of lower-case hexadecimal with "-" at 8, 13, 18 and 23.
[[nodiscard]] bool is_storage_id(std::string_view text);

class SqliteEngineStateStore final : public qv::local_api::EngineStateStore {
 public:
  SqliteEngineStateStore(db::Database database, CurrentUserId current_user_id, std::shared_ptr<async::Clock> clock);
  ~SqliteEngineStateStore() override;

  [[nodiscard]] std::expected<qv::local_api::EngineState, std::string> load(const text::Uuid& game_id) override;
  [[nodiscard]] std::expected<void, std::string> save(const text::Uuid& game_id,
                                                      const qv::local_api::EngineState& state) override;
  // Edits the cached memory in place (read first when the key is not cached) and queues only
  // what the edit lists as changed.
  [[nodiscard]] qv::local_api::EngineStateUpdate update(const text::Uuid& game_id,
                                                        qv::local_api::EngineStateEdit& edit) override;

  // How many jobs this store has queued on the writer (for measurements).
  [[nodiscard]] std::uint64_t jobs_queued() const { return jobs_queued_.load(std::memory_order_relaxed); }

  struct Cache;

 private:
  db::Database database_;
  CurrentUserId current_user_id_;
  std::shared_ptr<async::Clock> clock_;
  std::shared_ptr<Cache> cache_;  // shared with the queued jobs
  std::atomic<std::uint64_t> jobs_queued_{0};
};

}  // namespace qv::app::local_api
