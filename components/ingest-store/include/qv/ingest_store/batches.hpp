// qv/ingest_store/batches.hpp - the upload batches' life after sealing.
//
// A batch is sealed 'pending' and due at once. Each upload attempt adds 1 to `attempts` and notes
// its time; the batch then becomes 'confirmed' (with the server's status and the time), stays
// 'pending' with a new due time and error code, or becomes 'rejected' (with the code and the
// server's reason and document path). Every change applies only to a batch that is still
// 'pending', so a late outcome can never undo a confirmation.
//
// The writes run in the caller's writer job; `oldest_pending_batch` and `read_batch_summary` also
// work on read-only connections.
//
// Lives on: the thread of the connection given (stateless).
// Errors: qv::ingest_store::Error: Storage; InvalidId for a stored batch id; OutOfRange for a
// stored count outside unsigned 32 bits.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/db/statement.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

struct PendingBatch {
  text::Uuid batch_id;
  std::vector<std::uint8_t> body_gz;
  std::uint32_t attempts = 0;
  std::int64_t next_attempt_at_ms = 0;
};

// One batch as the upload queue view shows it.
struct BatchSummary {
  std::string batch_id;
  std::string live_id;
  std::string created_at;
  bool final = false;
  std::string status;  // "pending", "confirmed" or "rejected"
  std::optional<std::string> server_status;
  std::uint32_t rows = 0;
  std::int64_t gz_bytes = 0;  // a negative stored value reads as 0
  std::uint32_t attempts = 0;
  std::int64_t next_attempt_at_ms = 0;
  std::optional<std::int64_t> last_attempt_at_ms;
  std::optional<std::string> last_error_code;
  std::optional<std::string> reject_reason;
  std::optional<std::string> reject_path;

  friend bool operator==(const BatchSummary&, const BatchSummary&) = default;
};

// The columns `read_batch_summary` reads, in its order, for a SELECT of the queue view.
inline constexpr std::string_view kBatchSummaryColumns =
    "batch_id, live_id, created_at, final, status, server_status, rows, gz_bytes, attempts, next_attempt_at_ms, "
    "last_attempt_at_ms, last_error_code, reject_reason, reject_path";

// The user's oldest pending batch (by creation, then id), due or not.
[[nodiscard]] std::expected<std::optional<PendingBatch>, Error> oldest_pending_batch(db::Connection& connection,
                                                                                     std::string_view user_id);

[[nodiscard]] std::expected<void, Error> batch_attempt_started(db::Connection& connection, std::string_view batch_id,
                                                               std::int64_t now_ms);
// `server_status` is "queued" or "duplicate".
[[nodiscard]] std::expected<void, Error> batch_confirmed(db::Connection& connection, std::string_view batch_id,
                                                         std::string_view server_status, std::int64_t now_ms);
[[nodiscard]] std::expected<void, Error> batch_retry_later(db::Connection& connection, std::string_view batch_id,
                                                           std::int64_t next_attempt_at_ms,
                                                           std::string_view error_code);
[[nodiscard]] std::expected<void, Error> batch_rejected(db::Connection& connection, std::string_view batch_id,
                                                        std::string_view error_code,
                                                        std::optional<std::string_view> reason,
                                                        std::optional<std::string_view> path);
// Makes every pending batch of the user due at `now_ms`; answers how many.
[[nodiscard]] std::expected<std::int64_t, Error> retry_all_now(db::Connection& connection, std::string_view user_id,
                                                               std::int64_t now_ms);

// Reads the row `statement` stands on, whose first columns are `kBatchSummaryColumns`.
[[nodiscard]] std::expected<BatchSummary, Error> read_batch_summary(const db::Statement& statement);

}  // namespace qv::ingest_store
