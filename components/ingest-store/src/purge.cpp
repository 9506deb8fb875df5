// qv/ingest_store/purge.cpp - the purge statements, fixed texts with the cutoff bound.
#include "qv/ingest_store/purge.hpp"

#include "qv/log/log.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Deletes batches that were confirmed or rejected longer ago than the retention time, together
// with their rows and minutes, and then the lives that have nothing left. The order of the
// statements matters: rows and minutes are found through their batch, and viewers and session
// marks through their live, so the parent record has to go last. Batches in another status are not
// touched, however old they are.
constexpr log::Target kLog{"ingest"};

// A rejected batch's age counts from its last attempt (the rejected one), or from its seal when it
// was never attempted. A live is finished when it is final-sealed and no batch, row or minute of
// it is left.
constexpr std::string_view kDeleteRows =
    "DELETE FROM ingest_rows WHERE batch_id IN (SELECT batch_id FROM ingest_batches WHERE "
    "(status = 'confirmed' AND confirmed_at_ms < ?1) "
    "OR (status = 'rejected' AND COALESCE(last_attempt_at_ms, next_attempt_at_ms) < ?1))";
// Picks batches by the same condition as kDeleteRows and the two batch deletes below. Change them
// together, or rows and minutes could outlive their batch and keep the live from ever counting as
// finished.
constexpr std::string_view kDeleteMinutes =
    "DELETE FROM ingest_minutes WHERE batch_id IN (SELECT batch_id FROM ingest_batches WHERE "
    "(status = 'confirmed' AND confirmed_at_ms < ?1) "
    "OR (status = 'rejected' AND COALESCE(last_attempt_at_ms, next_attempt_at_ms) < ?1))";
constexpr std::string_view kDeleteConfirmed =
    "DELETE FROM ingest_batches WHERE status = 'confirmed' AND confirmed_at_ms < ?1";
constexpr std::string_view kDeleteRejected =
    "DELETE FROM ingest_batches WHERE status = 'rejected' AND COALESCE(last_attempt_at_ms, next_attempt_at_ms) < ?1";
// This and the next two statements share one test for a finished live and take no cutoff. A single
// row not yet in a batch is enough to keep the live and all that belongs to it.
constexpr std::string_view kDeleteViewers =
    "DELETE FROM ingest_viewers WHERE live_id IN (SELECT live_id FROM ingest_lives WHERE final_sealed = 1 "
    "AND NOT EXISTS (SELECT 1 FROM ingest_batches b WHERE b.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_rows r WHERE r.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_minutes m WHERE m.live_id = ingest_lives.live_id))";
constexpr std::string_view kDeleteMarks =
    "DELETE FROM ingest_session_marks WHERE live_id IN (SELECT live_id FROM ingest_lives WHERE final_sealed = 1 "
    "AND NOT EXISTS (SELECT 1 FROM ingest_batches b WHERE b.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_rows r WHERE r.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_minutes m WHERE m.live_id = ingest_lives.live_id))";
constexpr std::string_view kDeleteLives =
    "DELETE FROM ingest_lives WHERE final_sealed = 1 "
    "AND NOT EXISTS (SELECT 1 FROM ingest_batches b WHERE b.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_rows r WHERE r.live_id = ingest_lives.live_id) "
    "AND NOT EXISTS (SELECT 1 FROM ingest_minutes m WHERE m.live_id = ingest_lives.live_id)";

}  // namespace

// Returns at the first failing statement and undoes nothing itself, so earlier deletes stand
// unless the caller rolls them back.
std::expected<PurgeReport, Error> purge_expired(db::Connection& connection, std::int64_t now_ms) {
  // The comparisons are strict: with a cutoff of 4000, a batch confirmed at 3999 goes and one
  // confirmed at 4000 stays.
  const std::int64_t cutoff = now_ms - kBatchRetentionMs;
  PurgeReport report;
  auto rows = detail::execute(connection, kDeleteRows, cutoff);
  if (!rows) return std::unexpected(std::move(rows.error()));
  report.rows = detail::saturated_u32(static_cast<std::uint64_t>(*rows));
  auto minutes = detail::execute(connection, kDeleteMinutes, cutoff);
  if (!minutes) return std::unexpected(std::move(minutes.error()));
  report.minutes = detail::saturated_u32(static_cast<std::uint64_t>(*minutes));
  auto confirmed = detail::execute(connection, kDeleteConfirmed, cutoff);
  if (!confirmed) return std::unexpected(std::move(confirmed.error()));
  report.confirmed_batches = detail::saturated_u32(static_cast<std::uint64_t>(*confirmed));
  auto rejected = detail::execute(connection, kDeleteRejected, cutoff);
  if (!rejected) return std::unexpected(std::move(rejected.error()));
  report.rejected_batches = detail::saturated_u32(static_cast<std::uint64_t>(*rejected));
  // Runs after the batch deletes, so a live whose last batch has just gone is removed in the same
  // call. The lives come last because the other two statements look them up.
  for (const std::string_view sql : {kDeleteViewers, kDeleteMarks, kDeleteLives}) {
    auto done = detail::execute(connection, sql);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  // Silent when no batch has expired, even if a finished live was removed; the sum is widened to
  // 64 bits so that two large counts can't wrap.
  if (report.confirmed_batches > 0 || report.rejected_batches > 0) {
    kLog.info("ingest.purge.done", {{"batches", std::uint64_t{report.confirmed_batches} + report.rejected_batches},
                                    {"rejected", report.rejected_batches},
                                    {"rows", report.rows},
                                    {"minutes", report.minutes}});
  }
  return report;
}

}  // namespace qv::ingest_store
