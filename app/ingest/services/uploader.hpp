// ingest/services/uploader.hpp - the batch uploader: the user's pending batches, oldest first.
//
// One task, one request in flight. Each pass waits while uploads are paused or nobody is fully
// signed in (only a new session state ends that wait; the first "authenticated" one after a pause
// clears it, logs "ingest.upload.resumed" and wakes the status notifier), reads the user's oldest
// pending batch ("ingest.upload.read_failed" {error} and a 30 s wait when that fails, a wait for a
// wake when there is none), waits for its due time and for the pacing, and posts it. Pacing: every
// post moves `next_post_at` 10 s on (from now when it lies behind), and nothing is posted while it
// lies more than 50 s ahead, so six batches go out back to back and then one every 10 s. An
// expired token is recorded as an attempt, refreshed once and the batch posted again; a second
// expiry, or credentials refused, pauses uploads until the session changes. Waits end early on a
// wake of `upload_wake` or a new session state.
//
// `record_outcome` writes the attempt and its outcome in one writer job (every change only while
// the batch is still pending), purges expired batches after a confirmation, logs
// "ingest.batch.confirmed" {batch_id, server_status, attempts}, "ingest.batch.rejected" {batch_id,
// reason, path} or "ingest.upload.failed" {batch_id, code, attempt}, and wakes the status notifier;
// a failed job logs "ingest.upload.record_failed" {batch_id, error} and the batch is read again.
//
// Lives on: one task of the runtime; its session forwarder is a second task that ends with the
// session store.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "ingest/services/ingest_service.hpp"
#include "ingest/services/upload_outcome.hpp"
#include "qv/ingest_store/batches.hpp"

namespace qv::app::ingest {

inline constexpr std::int64_t kPostSpacingMs = 10'000;
inline constexpr std::int64_t kPostBurstMs = 50'000;
inline constexpr std::int64_t kReadRetryMs = 30'000;

[[nodiscard]] boost::asio::awaitable<void> run_uploader(std::shared_ptr<IngestService> service);

// Records attempt `attempt` of `batch` and what came of it.
[[nodiscard]] boost::asio::awaitable<void> record_outcome(const IngestService& service,
                                                          const ingest_store::PendingBatch& batch,
                                                          std::uint32_t attempt, const UploadOutcome& outcome);

}  // namespace qv::app::ingest
