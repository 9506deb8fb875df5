// qv/db/database.hpp - the shared handle to the agent's store: one writer thread, pooled reads.
//
// Every write runs as a job on the one thread "sqlite-writer", which owns the only read-write
// connection and takes jobs from a bounded first-in first-out queue of 1024. Jobs run one at a
// time in queue order. Each job is atomic: its changes are kept when the operation answers a value
// and rolled back when it answers an error or throws. To commit less often, the writer takes the
// jobs queued at the moment off the queue in one go (up to 256, so that many more may wait beside
// a full queue) and runs them one after another, for up to about 5 ms, inside one transaction
// (BEGIN IMMEDIATE), each job inside a savepoint of its own, so a failing job rolls back only
// itself. A job's outcome is final once that transaction has committed: only then does an awaited
// write answer; if the COMMIT fails, every job of the group answers (or logs) its error. A job
// that leaves a deferred foreign key unresolved fails alone, as it would at its own COMMIT. Inside
// an operation, use `Savepoint` for a smaller atomic group; never BEGIN, COMMIT or ROLLBACK, and
// never block on the answer of another write. Every read runs on the Runtime's blocking
// pool with a read-only connection of its own, opened for that read and closed after it; reads
// never wait for the writer's queue, and under WAL each statement sees the last commit.
//
// An operation is any callable `std::expected<T, qv::db::Error>(qv::db::Connection&)`. It owns its
// SQL and binds every value. It must not keep the connection or its statements after it returns.
//
//   // A repository method: awaited, the outcome matters.
//   boost::asio::awaitable<std::expected<void, db::Error>> SettingsRepo::set(std::string key,
//                                                                           std::string value) {
//     auto upsert = [key, value, now = clock_.now_ms()](db::Connection& c) -> std::expected<void, db::Error> {
//       auto changed = c.execute("INSERT INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, ?3) "
//                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
//                                "updated_at_ms = excluded.updated_at_ms", key, value, now);
//       if (!changed) return std::unexpected(changed.error());
//       return {};
//     };
//     auto done = co_await db_.write(std::move(upsert));
//     co_return done;
//   }
//
//   // Recording the end of a live: nobody waits for the outcome, but it must not be dropped.
//   co_await db_.write_critical("lives.end", [live_id, ended_at, reason](db::Connection& c) {
//     return c.execute("UPDATE lives SET ended_at = ?2, end_reason = ?3 WHERE live_id = ?1 AND ended_at IS NULL",
//                      live_id, ended_at, reason);
//   });
//
// Four ways to write:
// - `write`: waits (without blocking the thread) for room in the queue, then for the answer.
// - `write_detached`: fire and forget; queues only if there is room now, otherwise drops the job
//   and logs "db.write_queue_full" {what}. A failure on the writer logs "db.write_failed".
// - `write_critical`: for writes that must not be lost (the end of a live): like `write_detached`,
//   but waits for room instead of dropping; the caller waits only for the job to be queued, never
//   for its outcome.
// - `read`: not a write; runs on the blocking pool as described above.
// A job that throws is rolled back alone and logged "db.write_failed" {what, error}, `what` being
// the label of a detached or critical write and "write" for an awaited one, whose caller receives
// WriterNoAnswer; the writer goes on with the next job.
//
// Shut-down: `close()`, or dropping the last handle, closes the queue; the writer runs every job
// still queued, closes its connection and is joined before `close()` (or the last destructor)
// returns. Afterwards writes answer WriterGone at once and detached writes log
// "db.write_queue_full". A job holding the last handle of its own database is the one case the
// writer cannot join itself: the thread then finishes the queue and ends on its own.
//
// Lives on: any thread; copies share one writer and may be used from many threads at once. The
// awaitables run on the caller's executor. `close()` and the last destructor block until the
// queue is drained: call them from the shut-down thread, not from a runtime worker.
// Errors: qv::db::Error: WriterGone (queue closed), WriterNoAnswer (the job threw or never
// answered), ReadInterrupted (a read threw), Storage (the engine), or the operation's own error.
#pragma once

#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/oneshot.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/detail/write_job.hpp"
#include "qv/db/error.hpp"
#include "qv/db/transaction.hpp"

namespace qv::db {

inline constexpr std::size_t kWriteQueueCapacity = 1024;

namespace detail {

struct DatabaseCore;
class DatabaseFactory;

// Queues `job`, waiting for room; false when the queue is closed. The caller keeps `core` alive
// until the await completes.
[[nodiscard]] boost::asio::awaitable<bool> enqueue(DatabaseCore& core, JobPtr job);
// Queues `job` if there is room now; otherwise drops it, logs "db.write_queue_full" and says false.
bool try_enqueue(DatabaseCore& core, JobPtr job);
void log_queue_full(std::string_view what);
[[nodiscard]] async::Runtime& runtime_of(const DatabaseCore& core);
[[nodiscard]] const std::filesystem::path& path_of(const DatabaseCore& core);

template <Operation Op>
JobPtr detached_job(std::string what, Op op, std::function<void(bool committed)> done = {}) {
  return JobPtr(new DetachedJob<Op>(std::move(what), std::move(op), std::move(done)));
}

template <Operation Op>
boost::asio::awaitable<OperationResult<Op>> awaited_write(std::shared_ptr<DatabaseCore> core, Op op) {
  auto* made = new AwaitedJob<Op>(std::move(op));
  const AwaitedReply<Op> reply(made);
  JobPtr job(made);
  // Awaited results go to named locals first: GCC 12 miscompiles co_await inside a condition.
  const bool queued = co_await enqueue(*core, std::move(job));
  if (!queued) {
    co_return std::unexpected(Error{Code::WriterGone, {}});
  }
  if (!reply->is_answered()) {
    co_await reply->answered();
  }
  std::optional<OperationResult<Op>> answer = reply->take_answer();
  if (!answer) {
    co_return std::unexpected(Error{Code::WriterNoAnswer, {}});
  }
  co_return std::move(*answer);
}

template <Operation Op>
boost::asio::awaitable<void> critical_write(std::shared_ptr<DatabaseCore> core, std::string what, Op op) {
  JobPtr job = detached_job(what, std::move(op));
  const bool queued = co_await enqueue(*core, std::move(job));
  if (!queued) {
    log_queue_full(what);
  }
}

template <Operation Op>
boost::asio::awaitable<bool> critical_write(std::shared_ptr<DatabaseCore> core, std::string what, Op op,
                                            std::function<void(bool committed)> done) {
  JobPtr job = detached_job(what, std::move(op), std::move(done));
  const bool queued = co_await enqueue(*core, std::move(job));
  if (!queued) {
    log_queue_full(what);
  }
  co_return queued;
}

template <Operation Op>
boost::asio::awaitable<OperationResult<Op>> pooled_read(std::shared_ptr<DatabaseCore> core, Op op) {
  const std::filesystem::path& path = path_of(*core);
  auto read_on_pool = [&]() -> OperationResult<Op> {
    try {
      auto connection = open_read_connection(path);
      if (!connection) {
        return std::unexpected(connection.error());
      }
      return op(*connection);
    } catch (const std::exception& failure) {
      return std::unexpected(Error{Code::ReadInterrupted, failure.what()});
    } catch (...) {
      return std::unexpected(Error{Code::ReadInterrupted, "excepción desconocida"});
    }
  };
  OperationResult<Op> result = co_await runtime_of(*core).run_blocking(std::move(read_on_pool));
  co_return result;
}

}  // namespace detail

class Database {
 public:
  // The database file; read-only connections are opened on it.
  [[nodiscard]] const std::filesystem::path& path() const { return detail::path_of(*core_); }

  // Runs `op` on the writer and answers its result. Waits for room while 1024 jobs are queued.
  // Cancelling the awaiting task while it waits for room leaves the job unqueued; once queued the
  // job runs even if nobody awaits its answer any more.
  template <Operation Op>
  [[nodiscard]] boost::asio::awaitable<OperationResult<Op>> write(Op op) const {
    return detail::awaited_write(core_, std::move(op));
  }

  // Queues `op` without waiting. True when queued; false when it was dropped (queue full or
  // writer gone), which is already logged "db.write_queue_full" {what}.
  template <Operation Op>
  bool write_detached(std::string_view what, Op op) const {
    return detail::try_enqueue(*core_, detail::detached_job(std::string(what), std::move(op)));
  }

  // As above, and tells `done` on the writer thread whether the job's changes were committed
  // (true only after COMMIT); `done` is not called for a job that was dropped.
  template <Operation Op>
  bool write_detached(std::string_view what, Op op, std::function<void(bool committed)> done) const {
    return detail::try_enqueue(*core_, detail::detached_job(std::string(what), std::move(op), std::move(done)));
  }

  // Queues `op`, waiting for room while the queue is full; completes once queued. Dropped (and
  // logged "db.write_queue_full") only when the writer has ended.
  template <Operation Op>
  [[nodiscard]] boost::asio::awaitable<void> write_critical(std::string_view what, Op op) const {
    return detail::critical_write(core_, std::string(what), std::move(op));
  }

  // As above, and tells `done` on the writer thread whether the job's changes were committed.
  // Answers whether the job was queued; a job dropped because the writer has ended never calls
  // `done`. For a producer that must not lose its writes yet need not wait for each commit.
  template <Operation Op>
  [[nodiscard]] boost::asio::awaitable<bool> write_critical(std::string_view what, Op op,
                                                            std::function<void(bool committed)> done) const {
    return detail::critical_write(core_, std::string(what), std::move(op), std::move(done));
  }

  // Runs `op` with a read-only connection of its own on the blocking pool and answers its
  // result; an exception from `op` answers ReadInterrupted with its text.
  template <Operation Op>
  [[nodiscard]] boost::asio::awaitable<OperationResult<Op>> read(Op op) const {
    return detail::pooled_read(core_, std::move(op));
  }

  // Closes the queue, lets the writer run what is queued and joins it. Idempotent; affects every
  // copy. Called by a job on the writer itself it only closes the queue.
  void close() const;

 private:
  friend class detail::DatabaseFactory;
  explicit Database(std::shared_ptr<detail::DatabaseCore> core) : core_(std::move(core)) {}

  std::shared_ptr<detail::DatabaseCore> core_;
};

}  // namespace qv::db
