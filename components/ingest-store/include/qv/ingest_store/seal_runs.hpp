// qv/ingest_store/seal_runs.hpp - the scheduled seal of every open live, and start-up recovery.
//
// Both walk several lives inside one writer job. Each live gets a savepoint of its own: a live
// that fails (a stored time that does not parse, a batch that cannot be split, ...) is rolled
// back alone, logged and skipped, and the other lives are still sealed and recovered; the failed
// one keeps its rows unsealed for the next run. Only a failure that leaves no transaction to go on
// with (reading the list of lives, a savepoint that cannot be opened or released, an engine error
// that ended the transaction) fails the whole job. Purging is not part of either: it is a writer
// job of its own (purge.hpp), so a live that cannot be sealed never holds it back.
//
// Logs "ingest.seal.live_failed" and "ingest.startup.live_failed" (error) {live_id, error}.
//
// Lives on: the writer connection's thread (stateless).
// Errors: qv::ingest_store::Error as above; the caller rolls back.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/seal.hpp"

namespace qv::ingest_store {

// Streaks quiet for this long are closed by the scheduled seal so that their rows can go.
inline constexpr std::int64_t kStreakIdleMs = 30'000;

struct LiveFailure {
  std::string live_id;
  Error error;
};

struct SealRun {
  std::vector<SealedBatch> batches;
  std::vector<LiveFailure> failures;
};

struct RecoveryRun {
  std::uint32_t sealed = 0;  // batches made by the final seals, saturating
  std::vector<LiveFailure> failures;
};

// For every open live not yet final-sealed, by start: close streaks idle since now - 30 s, then
// seal what is ready.
[[nodiscard]] std::expected<SealRun, Error> seal_open_lives(db::Connection& connection, const SealContext& context);

// Ends every live left open by an earlier run (reason "chrome_crashed", at its last event or its
// start), then final-seals every ended live that has no final batch yet, by start.
[[nodiscard]] std::expected<RecoveryRun, Error> recover_open_lives(db::Connection& connection,
                                                                   const SealContext& context);

}  // namespace qv::ingest_store
