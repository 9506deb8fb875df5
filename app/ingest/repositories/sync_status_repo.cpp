// ingest/repositories/sync_status_repo.cpp - the status statements; the user id is always bound.
#include "ingest/repositories/sync_status_repo.hpp"

#include <string_view>
#include <utility>

namespace qv::app::ingest {
namespace {

// Reads one user's upload queue with five statements and adds two values from the shared signals.
// The macros are pasted into the SQL at compile time and undefined again after the last statement.
// `bound` prepares a statement and binds the user, `batches` turns rows into records,
// `read_sync_status` runs the statements in turn on one connection, and `query_sync_status` sends
// that to the database for the signed-in user.
#define QV_USER "user_id = ?1"
// Rows and minutes are tied to the user through their live.
#define QV_LIVES "live_id IN (SELECT live_id FROM ingest_lives WHERE " QV_USER ")"
// No batch id means not sealed yet. Once the batch is confirmed or rejected, its rows leave the
// count.
#define QV_UNSENT "(batch_id IS NULL OR batch_id IN (SELECT batch_id FROM ingest_batches WHERE status = 'pending'))"
#define QV_COLUMNS                                                                                               \
  "batch_id, live_id, created_at, final, status, server_status, rows, gz_bytes, attempts, next_attempt_at_ms, " \
  "last_attempt_at_ms, last_error_code, reject_reason, reject_path"
// With no confirmed batch the subquery gives NULL, the comparison is not true and no row is added.
#define QV_LAST_CONFIRMED                                                                       \
  "batch_id = (SELECT batch_id FROM ingest_batches WHERE status = 'confirmed' AND " QV_USER \
  " ORDER BY confirmed_at_ms DESC, created_at DESC LIMIT 1)"

// The two counts are added in SQL: 10 rows and 2 minutes come back as a single 12.
constexpr std::string_view kPendingEvents = "SELECT (SELECT COUNT(*) FROM ingest_rows WHERE " QV_LIVES
                                            " AND " QV_UNSENT ") + (SELECT COUNT(*) FROM ingest_minutes WHERE " QV_LIVES
                                            " AND " QV_UNSENT ")";
// Without pending batches SUM gives NULL, which COALESCE turns into 0, while MIN stays NULL and
// becomes "no next attempt".
constexpr std::string_view kPending =
    "SELECT COUNT(*), COALESCE(SUM(attempts), 0), MIN(next_attempt_at_ms) FROM ingest_batches "
    "WHERE status = 'pending' AND " QV_USER;
constexpr std::string_view kRejected = "SELECT COUNT(*) FROM ingest_batches WHERE status = 'rejected' AND " QV_USER;
// Batches never tried are left out; equal attempt times are settled by the later creation.
constexpr std::string_view kLastBatch = "SELECT " QV_COLUMNS " FROM ingest_batches WHERE attempts > 0 AND " QV_USER
                                        " ORDER BY last_attempt_at_ms DESC, created_at DESC LIMIT 1";
// The batch id as last sort key keeps the order stable between reads when creation times are
// equal.
constexpr std::string_view kBatches = "SELECT " QV_COLUMNS " FROM ingest_batches WHERE " QV_USER
                                      " AND (status IN ('pending', 'rejected') OR " QV_LAST_CONFIRMED
                                      ") ORDER BY created_at DESC, batch_id DESC";

#undef QV_LAST_CONFIRMED
#undef QV_COLUMNS
#undef QV_UNSENT
#undef QV_LIVES
#undef QV_USER

// `read_batch_summary` is handed only the statement, so the selected columns must be the store's
// own list in its order; a change there stops the build here.
static_assert(ingest_store::kBatchSummaryColumns ==
              "batch_id, live_id, created_at, final, status, server_status, rows, gz_bytes, attempts, "
              "next_attempt_at_ms, last_attempt_at_ms, last_error_code, reject_reason, reject_path");

// ?1 is one parameter however often it appears in the SQL, so a single bind covers every use of
// the user id.
std::expected<db::Statement, db::Error> bound(db::Connection& connection, std::string_view sql,
                                              const std::string& user_id) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto done = statement->bind_all(user_id); !done) return std::unexpected(std::move(done.error()));
  return std::move(*statement);
}

// The statement's rows as batches.
std::expected<std::vector<SyncBatch>, db::Error> batches(db::Connection& connection, std::string_view sql,
                                                         const std::string& user_id) {
  auto statement = bound(connection, sql, user_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<SyncBatch> out;
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    // A step without a row is the regular end; an empty list is a valid result.
    if (!*row) return out;
    auto summary = ingest_store::read_batch_summary(*statement);
    // The store has its own error type, so only its text is carried into the database error.
    if (!summary) return std::unexpected(job_error(summary.error().message()));
    out.push_back(SyncBatch::of(std::move(*summary)));
  }
}

// Clamps instead of wrapping: -1 gives 0, and 4294967296 gives 4294967295 where a bare cast would
// give 0.
std::uint32_t count_u32(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(value, UINT32_MAX));
}

}  // namespace

// The first failing statement ends the read, and the values gathered so far are discarded with it.
std::expected<SyncStatus, db::Error> read_sync_status(db::Connection& connection, const std::string& user_id) {
  SyncStatus status;
  auto events = bound(connection, kPendingEvents, user_id);
  if (!events) return std::unexpected(std::move(events.error()));
  // An aggregate without GROUP BY yields exactly one row, so only the error is checked.
  if (auto row = events->step(); !row) return std::unexpected(std::move(row.error()));
  status.pending_events = events->column_int64(0);

  auto pending = bound(connection, kPending, user_id);
  if (!pending) return std::unexpected(std::move(pending.error()));
  if (auto row = pending->step(); !row) return std::unexpected(std::move(row.error()));
  status.pending_batches = count_u32(pending->column_int64(0));
  status.retries = count_u32(pending->column_int64(1));
  status.next_attempt_at = pending->column_optional_int64(2);

  auto rejected = bound(connection, kRejected, user_id);
  if (!rejected) return std::unexpected(std::move(rejected.error()));
  if (auto row = rejected->step(); !row) return std::unexpected(std::move(row.error()));
  status.rejected = count_u32(rejected->column_int64(0));

  auto last = batches(connection, kLastBatch, user_id);
  if (!last) return std::unexpected(std::move(last.error()));
  // The statement is limited to one row; an empty result leaves `last_batch` unset.
  if (!last->empty()) status.last_batch = std::move(last->front());
  auto listed = batches(connection, kBatches, user_id);
  if (!listed) return std::unexpected(std::move(listed.error()));
  status.batches = std::move(*listed);
  return status;
}

boost::asio::awaitable<std::expected<SyncStatus, std::string>> query_sync_status(const IngestHandle& handle) {
  SyncStatus status;
  if (const std::optional<std::string> user_id = user_of(handle.session->state())) {
    // The query owns a copy of the user id, since it runs on another thread.
    auto query = [user = *user_id](db::Connection& connection) { return read_sync_status(connection, user); };
    auto reading = handle.database.read(std::move(query));
    auto read = co_await std::move(reading);
    if (!read) co_return std::unexpected(read.error().message());
    status = std::move(*read);
  }
  // From here on signed in or not: these two belong to the agent, and 0 leaves the seal time
  // unset.
  const std::int64_t next_seal_at = handle.signals->next_seal_at.load(std::memory_order_acquire);
  if (next_seal_at > 0) status.next_seal_at = next_seal_at;
  status.paused_for_session = handle.signals->paused_for_session.load(std::memory_order_acquire);
  co_return status;
}

}  // namespace qv::app::ingest
