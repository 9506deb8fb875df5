// qv/ingest_store/purge.hpp - removing batches the server is done with, a week later.
//
// A confirmed batch is removed 7 days after its confirmation, and a rejected one 7 days after the
// attempt that was rejected: the server will never take it, and keeping it (with its rows and
// minutes) would hold the live's data and the queue's "rejected" state forever. Exactly 7 days
// later the batch is still kept. The rows and minutes of removed batches go with them; a
// final-sealed live is removed, with its viewers and session marks, once nothing of it is left.
// A live with a pending batch is never removed.
//
// The purge runs in a writer job of its own, so that a failure here never holds back a seal.
//
// Lives on: the writer connection's thread (stateless).
// Errors: qv::ingest_store::Error (Storage): the first failing statement; the caller rolls back.
#pragma once

#include <cstdint>
#include <expected>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"

namespace qv::ingest_store {

inline constexpr std::int64_t kBatchRetentionMs = 604'800'000;  // 7 days

// What one purge removed; each count saturates at 2^32 - 1.
struct PurgeReport {
  std::uint32_t confirmed_batches = 0;
  std::uint32_t rejected_batches = 0;
  std::uint32_t rows = 0;
  std::uint32_t minutes = 0;

  friend bool operator==(const PurgeReport&, const PurgeReport&) = default;
};

[[nodiscard]] std::expected<PurgeReport, Error> purge_expired(db::Connection& connection, std::int64_t now_ms);

}  // namespace qv::ingest_store
