// qv/ingest_store/batches.cpp - the statements of the batch lifecycle.
#include "qv/ingest_store/batches.hpp"

#include <algorithm>

#include "qv/ingest_store/conversions.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Moves stored batches from 'pending' to 'confirmed' or 'rejected', one statement per step. A
// sender takes a user's oldest pending batch, reports that an attempt started, then reports one
// outcome: confirmed, retry later or rejected. Each update here requires status 'pending', so a
// late or repeated report on a settled batch changes nothing. This query returns the due time but
// does not filter on it: the oldest batch is answered even when it is not due, and younger ones
// wait behind it.
constexpr std::string_view kOldestPending =
    "SELECT batch_id, body_gz, attempts, next_attempt_at_ms FROM ingest_batches WHERE status = 'pending' "
    "AND user_id = ?1 ORDER BY created_at, batch_id LIMIT 1";
// Counts the attempt when it starts, not when it ends, so one whose outcome is never reported
// still counts.
constexpr std::string_view kAttemptStarted =
    "UPDATE ingest_batches SET attempts = attempts + 1, last_attempt_at_ms = ?2 WHERE batch_id = ?1 "
    "AND status = 'pending'";
// Clears the error code an earlier retry may have left, so a confirmed batch shows none.
constexpr std::string_view kConfirmed =
    "UPDATE ingest_batches SET status = 'confirmed', server_status = ?2, confirmed_at_ms = ?3, "
    "last_error_code = NULL WHERE batch_id = ?1 AND status = 'pending'";
// Leaves the batch pending and does not touch `attempts`, which kAttemptStarted already raised for
// this try.
constexpr std::string_view kRetryLater =
    "UPDATE ingest_batches SET next_attempt_at_ms = ?2, last_error_code = ?3 WHERE batch_id = ?1 "
    "AND status = 'pending'";
constexpr std::string_view kRejected =
    "UPDATE ingest_batches SET status = 'rejected', last_error_code = ?2, reject_reason = ?3, reject_path = ?4 "
    "WHERE batch_id = ?1 AND status = 'pending'";
// Changes the due time alone; attempt counts and last error codes stay as they were.
constexpr std::string_view kRetryAllNow =
    "UPDATE ingest_batches SET next_attempt_at_ms = ?2 WHERE status = 'pending' AND user_id = ?1";

// Drops the count of changed rows: an unknown or already settled batch id is reported as success,
// just like a real change.
std::expected<void, Error> run(std::expected<std::int64_t, Error> changed) {
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

}  // namespace

std::expected<std::optional<PendingBatch>, Error> oldest_pending_batch(db::Connection& connection,
                                                                       std::string_view user_id) {
  auto statement = detail::bound(connection, kOldestPending, user_id);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = detail::step(*statement);
  if (!row) return std::unexpected(std::move(row.error()));
  // No pending batch is a normal answer, an empty optional inside a successful result, distinct
  // from an error.
  if (!*row) return std::optional<PendingBatch>{};
  auto batch_id = parse_uuid(statement->column_text(0));
  if (!batch_id) return std::unexpected(std::move(batch_id.error()));
  auto attempts = detail::column_u32(*statement, 2, "attempts");
  if (!attempts) return std::unexpected(std::move(attempts.error()));
  // The column numbers follow the select list of kOldestPending, so a change to that list must be
  // made here too.
  return std::optional<PendingBatch>(
      PendingBatch{*batch_id, statement->column_blob(1), *attempts, statement->column_int64(3)});
}

std::expected<void, Error> batch_attempt_started(db::Connection& connection, std::string_view batch_id,
                                                 std::int64_t now_ms) {
  return run(detail::execute(connection, kAttemptStarted, batch_id, now_ms));
}

std::expected<void, Error> batch_confirmed(db::Connection& connection, std::string_view batch_id,
                                           std::string_view server_status, std::int64_t now_ms) {
  return run(detail::execute(connection, kConfirmed, batch_id, server_status, now_ms));
}

std::expected<void, Error> batch_retry_later(db::Connection& connection, std::string_view batch_id,
                                             std::int64_t next_attempt_at_ms, std::string_view error_code) {
  return run(detail::execute(connection, kRetryLater, batch_id, next_attempt_at_ms, error_code));
}

std::expected<void, Error> batch_rejected(db::Connection& connection, std::string_view batch_id,
                                          std::string_view error_code, std::optional<std::string_view> reason,
                                          std::optional<std::string_view> path) {
  return run(detail::execute(connection, kRejected, batch_id, error_code, reason, path));
}

// Unlike the single-batch updates, this answers how many batches were changed; 0 means the user
// had none pending.
std::expected<std::int64_t, Error> retry_all_now(db::Connection& connection, std::string_view user_id,
                                                 std::int64_t now_ms) {
  return detail::execute(connection, kRetryAllNow, user_id, now_ms);
}

// The statement must already stand on a row, and its select list must supply columns 0 to 13 in
// the order used here, since the summary is filled by position. The two checked counts are read
// first because they can fail.
std::expected<BatchSummary, Error> read_batch_summary(const db::Statement& statement) {
  auto rows = detail::column_u32(statement, 6, "rows");
  if (!rows) return std::unexpected(std::move(rows.error()));
  auto attempts = detail::column_u32(statement, 8, "attempts");
  if (!attempts) return std::unexpected(std::move(attempts.error()));
  return BatchSummary{statement.column_text(0),
                      statement.column_text(1),
                      statement.column_text(2),
                      statement.column_int64(3) != 0,
                      statement.column_text(4),
                      statement.column_optional_text(5),
                      *rows,
                      std::max<std::int64_t>(statement.column_int64(7), 0),
                      *attempts,
                      statement.column_int64(9),
                      statement.column_optional_int64(10),
                      statement.column_optional_text(11),
                      statement.column_optional_text(12),
                      statement.column_optional_text(13)};
}

}  // namespace qv::ingest_store
