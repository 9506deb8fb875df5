// qv/db/writer_loop.cpp - the writer thread: group the queued jobs, run each in its own savepoint,
// commit the group, then tell every job its outcome, all answers handed off together.
//
// One COMMIT per group instead of one per job is what makes the writer fast: a commit writes the
// log and takes the file locks, which costs far more than a small job's statements. A job's
// savepoint keeps the old rule that each job is atomic on its own. The writer's own statements
// (BEGIN, SAVEPOINT, RELEASE, ...) go through `execute`, so they are prepared only once.
#include "writer_loop.hpp"

#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "connection_access.hpp"
#include "qv/async/wake_batch.hpp"
#include "qv/log/log.hpp"

namespace qv::db::detail {

namespace {

constexpr qv::log::Target kLog{"db"};

constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kRollback = "ROLLBACK";
constexpr std::string_view kOpenSavepoint = "SAVEPOINT qv_writer_job";
constexpr std::string_view kReleaseSavepoint = "RELEASE qv_writer_job";
constexpr std::string_view kUndoSavepoint = "ROLLBACK TO qv_writer_job";
// Deferral lasts until the end of the transaction; a job must not pass it on to the next one.
constexpr std::string_view kEndDeferral = "PRAGMA defer_foreign_keys = OFF";
// The engine's own text for a foreign key that is still unresolved at COMMIT.
constexpr std::string_view kUnresolvedForeignKey = "FOREIGN KEY constraint failed";
constexpr std::string_view kTransactionEnded = "la transacción del escritor terminó dentro de una operación";

std::expected<void, Error> control(Connection& connection, std::string_view sql) {
  if (auto done = connection.execute(sql); !done) {
    return std::unexpected(done.error());
  }
  return {};
}

// True while a change of the transaction still breaks a deferred foreign key.
bool foreign_keys_unresolved(const Connection& connection) {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(ConnectionAccess::handle(connection), SQLITE_DBSTATUS_DEFERRED_FKS, &current, &highest, 0);
  return current != 0;
}

// The writer's authorizer: notes each statement that sets defer_foreign_keys. The engine prepares
// a PRAGMA statement again for every run, so every such run passes here. Turning the flag off
// after every job would instead expire every prepared statement, and reading it would prepare a
// statement every time.
int note_deferral(void* deferral_set, int action, const char* pragma, const char* value, const char*,
                  const char*) {
  if (action == SQLITE_PRAGMA && pragma != nullptr && value != nullptr &&
      sqlite3_stricmp(pragma, "defer_foreign_keys") == 0) {
    *static_cast<bool*>(deferral_set) = true;
  }
  return SQLITE_OK;
}

class GroupWriter {
 public:
  GroupWriter(Connection& connection, async::QueueReceiver<JobPtr>& queue, const WriterOptions& options)
      : connection_(connection), queue_(queue), options_(options) {
    kept_.reserve(options.max_group_jobs);
    sqlite3_set_authorizer(ConnectionAccess::handle(connection_), note_deferral, &deferral_set_);
  }
  GroupWriter(const GroupWriter&) = delete;
  GroupWriter& operator=(const GroupWriter&) = delete;
  ~GroupWriter() { sqlite3_set_authorizer(ConnectionAccess::handle(connection_), nullptr, nullptr); }

  // Runs the next group: the jobs taken but not yet run, else the next one queued, with the jobs
  // queued behind it. False once the queue is closed and every job has run.
  bool run_next_group() {
    {
      // The senders that the group's first job and the jobs queued behind it make room for are
      // woken together.
      const async::WakeBatch batch;
      if (taken_.empty()) {
        std::optional<JobPtr> job = queue_.blocking_recv();
        if (!job) {
          return false;
        }
        taken_.push_back(std::move(*job));
      }
      take_queued(options_.max_group_jobs);
    }
    run_group();
    return true;
  }

 private:
  // Takes what is queued now, up to `count` taken jobs, in one go: one lock of the queue, and the
  // senders waiting for room are woken together instead of one per job.
  void take_queued(std::size_t count) {
    if (taken_.size() < count) {
      static_cast<void>(queue_.try_recv_into(taken_, count - taken_.size()));
    }
  }

  // Runs taken jobs, from the oldest, in one transaction and finishes every one of them. A job
  // left over when the group ends at its time stays first in line for the next group.
  void run_group() {
    if (auto begun = control(connection_, kBegin); !begun) {
      taken_.front()->finish(&begun.error());
      taken_.pop_front();
      return;
    }
    deferral_set_ = false;  // a new transaction starts without deferral
    const auto deadline = std::chrono::steady_clock::now() + options_.max_group_time;
    for (std::size_t ran = 1; !taken_.empty(); ++ran) {
      JobPtr job = std::move(taken_.front());
      taken_.pop_front();
      if (!run_in_savepoint(std::move(job))) {
        return;
      }
      if (ran >= options_.max_group_jobs || std::chrono::steady_clock::now() >= deadline) {
        break;
      }
      if (taken_.empty()) {
        take_queued(options_.max_group_jobs - ran);
      }
    }
    if (auto committed = options_.commit(connection_); !committed) {
      abandon(committed.error());
      return;
    }
    finish_kept(nullptr);
  }

  // Runs `job` inside its own savepoint. A job whose changes stay waits in `kept_` for the
  // commit; any other job is finished (or, when it threw, dropped) at once. False when the
  // group's transaction is over and every job of the group has been finished.
  bool run_in_savepoint(JobPtr job) {
    if (auto opened = control(connection_, kOpenSavepoint); !opened) {
      job->finish(&opened.error());
      if (!connection_.in_transaction()) {
        abandon(opened.error());
        return false;
      }
      return true;
    }
    std::expected<void, Error> outcome;
    bool threw = false;
    try {
      outcome = job->run(connection_);
    } catch (const std::exception& failure) {
      threw = true;
      log_write_failed(job->what(), Error{Code::Storage, failure.what()});
    } catch (...) {
      threw = true;
      log_write_failed(job->what(), Error{Code::Storage, "excepción desconocida"});
    }

    if (!connection_.in_transaction()) {
      // The transaction ended inside the job: the engine rolls it back by itself after a full
      // disk or an I/O error. Nothing of the group is left to commit.
      const Error cause =
          !threw && !outcome ? outcome.error() : Error{Code::Storage, std::string(kTransactionEnded)};
      if (!threw) {
        job->finish(&cause);
      }
      abandon(cause);
      return false;
    }

    std::optional<Error> refused;  // why changes of a job that answered a value must go
    if (!threw && outcome && foreign_keys_unresolved(connection_)) {
      refused.emplace(Error{Code::Storage, std::string(kUnresolvedForeignKey)});
    }
    if (!threw && outcome && !refused) {
      auto released = control(connection_, kReleaseSavepoint);
      if (released) {
        kept_.push_back(std::move(job));
        return end_deferral();
      }
      refused.emplace(std::move(released.error()));
    }
    auto undone = control(connection_, kUndoSavepoint);
    if (undone) {
      undone = control(connection_, kReleaseSavepoint);
    }
    if (!undone) {
      // The job's changes could not be taken out, so none of the group's may be committed.
      if (!threw) {
        job->finish(&undone.error());
      }
      abandon(undone.error());
      return false;
    }
    if (!threw) {
      job->finish(refused ? &*refused : nullptr);
    }
    return end_deferral();
  }

  // Turns off a deferral of foreign keys the job may have turned on.
  bool end_deferral() {
    if (!deferral_set_) {
      return true;
    }
    auto ended = control(connection_, kEndDeferral);
    deferral_set_ = false;  // only now: the statement that turns it off passes the authorizer too
    if (!ended) {
      abandon(ended.error());
      return false;
    }
    return true;
  }

  // Rolls back whatever is left of the transaction; every kept job answers `cause`.
  void abandon(const Error& cause) {
    if (connection_.in_transaction()) {
      if (auto rolled_back = control(connection_, kRollback); !rolled_back) {
        kLog.error("db.rollback_failed", {{"error", rolled_back.error().message()}});
      }
    }
    finish_kept(&cause);
  }

  // The answers of the group are handed off together, and with them the wakes of the senders
  // that the next group's jobs, taken now, make room for: one post per waiting execution context
  // for the whole group. Each post wakes a worker thread, which on a busy machine also takes the
  // writer's core for a while.
  void finish_kept(const Error* undone) {
    const async::WakeBatch batch;
    for (JobPtr& job : kept_) {
      job->finish(undone);
    }
    kept_.clear();
    take_queued(options_.max_group_jobs);
  }

  Connection& connection_;
  async::QueueReceiver<JobPtr>& queue_;
  const WriterOptions& options_;
  std::deque<JobPtr> taken_;  // off the queue, not yet run, oldest first
  std::vector<JobPtr> kept_;  // ran, and wait for the group's outcome
  bool deferral_set_ = false;  // a statement setting defer_foreign_keys ran in the current job
};

}  // namespace

std::expected<void, Error> commit_group(Connection& connection) { return control(connection, "COMMIT"); }

void run_writer(Connection connection, async::QueueReceiver<JobPtr> jobs, WriterOptions options) {
  GroupWriter writer(connection, jobs, options);
  while (writer.run_next_group()) {
  }
}

}  // namespace qv::db::detail
