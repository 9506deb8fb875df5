// ingest/models/sync_status.cpp - a stored batch summary as the UI's batch record.
#include "ingest/models/sync_status.hpp"

#include <utility>

namespace qv::app::ingest {

// Turns one stored summary into the UI's record by moving its texts over and keeping the next
// attempt time only for a pending batch.
SyncBatch SyncBatch::of(ingest_store::BatchSummary summary) {
  // Compared before `summary.status` is moved from below.
  const bool pending = summary.status == "pending";
  // The values are positional and must follow the field order of `SyncBatch`; neighbours of one
  // type, such as the two reject texts, would swap without a compile error.
  return SyncBatch{std::move(summary.batch_id),
                   std::move(summary.live_id),
                   std::move(summary.created_at),
                   summary.final,
                   std::move(summary.status),
                   std::move(summary.server_status),
                   summary.rows,
                   summary.gz_bytes,
                   summary.attempts,
                   pending ? std::optional<std::int64_t>(summary.next_attempt_at_ms) : std::nullopt,
                   summary.last_attempt_at_ms,
                   std::move(summary.last_error_code),
                   std::move(summary.reject_reason),
                   std::move(summary.reject_path)};
}

}  // namespace qv::app::ingest
