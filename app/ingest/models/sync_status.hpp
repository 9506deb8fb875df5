// ingest/models/sync_status.hpp - the upload queue as the UI sees it ("sync:changed", sync commands).
//
//   {"pendingEvents":12,"pendingBatches":2,"retries":3,"nextAttemptAt":1767225660000,
//    "nextSealAt":1767226200000,"lastBatch":{...},"batches":[{...}],"rejected":1,"pausedForSession":false}
//
// A batch: {"batchId","liveId","createdAt","final","status","serverStatus","rows","sizeBytes",
// "attempts","nextAttemptAt","lastAttemptAt","lastError","rejectReason","rejectPath"}. Every key is
// always written, in this order; absent values are null, and `nextAttemptAt` of a batch is null
// unless it is pending.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/ingest_store/batches.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::ingest {

// Holds the plain values the UI receives about the upload queue, and next to each struct the shape
// that maps its members to JSON keys. `SyncBatch::of` fills a batch from the store's summary, and
// a `SyncStatus` carries such batches in its list and as the last one tried. A new member needs a
// line in the shape as well, and in a batch also a place in the positional list of `of`.
struct SyncBatch {
  std::string batch_id;
  std::string live_id;
  std::string created_at;
  bool final = false;
  std::string status;
  std::optional<std::string> server_status;
  std::uint32_t rows = 0;
  std::int64_t size_bytes = 0;
  std::uint32_t attempts = 0;
  std::optional<std::int64_t> next_attempt_at;
  std::optional<std::int64_t> last_attempt_at;
  std::optional<std::string> last_error;
  std::optional<std::string> reject_reason;
  std::optional<std::string> reject_path;

  [[nodiscard]] static SyncBatch of(ingest_store::BatchSummary summary);
  friend bool operator==(const SyncBatch&, const SyncBatch&) = default;
};

// Chosen by overload on the type tag, so each struct needs its own. The order of the fields here
// is the order of the keys written.
constexpr auto json_shape(std::type_identity<SyncBatch>) {
  return json::record<SyncBatch>(
      "SyncBatch", json::field("batchId", &SyncBatch::batch_id), json::field("liveId", &SyncBatch::live_id),
      json::field("createdAt", &SyncBatch::created_at), json::field("final", &SyncBatch::final),
      json::field("status", &SyncBatch::status), json::field("serverStatus", &SyncBatch::server_status),
      json::field("rows", &SyncBatch::rows), json::field("sizeBytes", &SyncBatch::size_bytes),
      json::field("attempts", &SyncBatch::attempts), json::field("nextAttemptAt", &SyncBatch::next_attempt_at),
      json::field("lastAttemptAt", &SyncBatch::last_attempt_at), json::field("lastError", &SyncBatch::last_error),
      json::field("rejectReason", &SyncBatch::reject_reason), json::field("rejectPath", &SyncBatch::reject_path));
}

struct SyncStatus {
  // Counts stored rows and minutes, not batches.
  std::int64_t pending_events = 0;
  std::uint32_t pending_batches = 0;
  // The attempts of all pending batches added up: two batches tried once and twice give 3.
  std::uint32_t retries = 0;
  // The earliest due time among the pending batches; none when nothing is pending.
  std::optional<std::int64_t> next_attempt_at;
  // Comes from the shared signals, not from the user's rows, so it can be set with nobody signed
  // in.
  std::optional<std::int64_t> next_seal_at;
  // The batch tried most recently, whatever its status; it may also stand in `batches`.
  std::optional<SyncBatch> last_batch;
  // Every pending and rejected batch plus the latest confirmed one, newest first.
  std::vector<SyncBatch> batches;
  std::uint32_t rejected = 0;
  bool paused_for_session = false;

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

constexpr auto json_shape(std::type_identity<SyncStatus>) {
  return json::record<SyncStatus>(
      "SyncStatus", json::field("pendingEvents", &SyncStatus::pending_events),
      json::field("pendingBatches", &SyncStatus::pending_batches), json::field("retries", &SyncStatus::retries),
      json::field("nextAttemptAt", &SyncStatus::next_attempt_at), json::field("nextSealAt", &SyncStatus::next_seal_at),
      json::field("lastBatch", &SyncStatus::last_batch), json::field("batches", &SyncStatus::batches),
      json::field("rejected", &SyncStatus::rejected), json::field("pausedForSession", &SyncStatus::paused_for_session));
}

}  // namespace qv::app::ingest
