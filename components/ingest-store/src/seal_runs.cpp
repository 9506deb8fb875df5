// qv/ingest_store/seal_runs.cpp - one savepoint per live around the seals of a run.
#include "qv/ingest_store/seal_runs.hpp"

#include <string_view>
#include <utility>

#include "qv/db/transaction.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/log/log.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Seals the open lives of a run and, at startup, ends the lives left open before giving ended
// lives their final seal. Both functions pass each live through in_savepoint, whose nested answer
// separates two kinds of failure. An error of the live is logged and kept in run.failures while
// the loop goes on; an error of the run is returned at once and the partial run is dropped. What a
// live yields reaches the run after its savepoint is released, so rolled back work is not
// reported.
constexpr log::Target kLog{"ingest"};
constexpr std::string_view kSavepoint = "ingest_live";
constexpr std::string_view kCrashReason = "chrome_crashed";

// Runs `work` for one live inside a savepoint. A failure of `work` is rolled back and answered as
// the live's error; a failure of the savepoint itself, or one that ended the transaction, is the
// run's error.
template <class Work>
std::expected<std::optional<Error>, Error> in_savepoint(db::Connection& connection, Work&& work) {
  // One constant name is enough: the savepoint lives for this call, so those of successive lives
  // follow one another and do not nest.
  auto savepoint = db::Savepoint::open(connection, kSavepoint);
  if (!savepoint) return std::unexpected(detail::storage_error(savepoint.error()));
  auto done = work();
  if (!done) {
    // When the failure ended the whole transaction, the work of earlier lives went with it and
    // there is no savepoint left to return to, so going on with the next live would be wrong.
    if (!connection.in_transaction()) return std::unexpected(std::move(done.error()));
    return std::optional<Error>(std::move(done.error()));  // the savepoint rolls back as it goes
  }
  if (auto released = savepoint->release(); !released) {
    return std::unexpected(detail::storage_error(released.error()));
  }
  return std::optional<Error>{};
}

// Logs before it stores, because both the id and the error are moved into the failure entry.
void note_failure(std::vector<LiveFailure>& failures, std::string_view key, std::string live_id, Error error) {
  kLog.error(key, {{"live_id", live_id}, {"error", error.message()}});
  failures.push_back(LiveFailure{std::move(live_id), std::move(error)});
}

}  // namespace

std::expected<SealRun, Error> seal_open_lives(db::Connection& connection, const SealContext& context) {
  auto lives = open_lives_to_seal(connection);
  if (!lives) return std::unexpected(std::move(lives.error()));
  SealRun run;
  for (const std::string& live_id : *lives) {
    std::vector<SealedBatch> sealed;
    auto outcome = in_savepoint(connection, [&]() -> std::expected<void, Error> {
      // Streaks close before the seal because its row selection takes rows with streak_open = 0; a
      // streak closed here can go out in this same batch.
      auto closed = close_streaks(connection, live_id, StreakScope::IdleSince, context.now_ms - kStreakIdleMs);
      if (!closed) return std::unexpected(std::move(closed.error()));
      auto live = load_live(connection, live_id);
      if (!live) return std::unexpected(std::move(live.error()));
      auto batches = seal_live_batch(connection, context, *live, false);
      if (!batches) return std::unexpected(std::move(batches.error()));
      // Filled as the last step, so a live that fails earlier leaves the list empty.
      sealed = std::move(*batches);
      return {};
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // The outer expected is known to hold a value here; the inner optional holds the live's error,
    // hence the double dereference.
    if (*outcome) {
      note_failure(run.failures, "ingest.seal.live_failed", live_id, std::move(**outcome));
      continue;
    }
    run.batches.insert(run.batches.end(), sealed.begin(), sealed.end());
  }
  return run;
}

std::expected<RecoveryRun, Error> recover_open_lives(db::Connection& connection, const SealContext& context) {
  RecoveryRun run;
  auto left_open = lives_left_open(connection);
  if (!left_open) return std::unexpected(std::move(left_open.error()));
  for (const OpenLiveRow& live : *left_open) {
    auto outcome = in_savepoint(connection, [&]() -> std::expected<void, Error> {
      // An id or start that does not parse fails before end_live is called and counts against this
      // live; the others are still ended.
      auto id = parse_uuid(live.live_id);
      if (!id) return std::unexpected(std::move(id.error()));
      auto started = parse_instant(live.started_at);
      if (!started) return std::unexpected(std::move(started.error()));
      return end_live(connection, kCrashReason, LiveKey(*id), *started);
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) note_failure(run.failures, "ingest.startup.live_failed", live.live_id, std::move(**outcome));
  }

  // Queried after the loop above, so that lives it has just ended can be among them.
  auto ended = ended_lives_to_seal(connection);
  if (!ended) return std::unexpected(std::move(ended.error()));
  for (const std::string& live_id : *ended) {
    std::size_t sealed = 0;
    auto outcome = in_savepoint(connection, [&]() -> std::expected<void, Error> {
      auto id = parse_uuid(live_id);
      if (!id) return std::unexpected(std::move(id.error()));
      auto batches = seal_final(connection, context, *id);
      if (!batches) return std::unexpected(std::move(batches.error()));
      sealed = batches->size();
      return {};
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) {
      note_failure(run.failures, "ingest.startup.live_failed", live_id, std::move(**outcome));
      continue;
    }
    // The sum is made in 64 bits and then held at the 32-bit maximum: 4294967295 plus 2 stays
    // 4294967295 instead of wrapping to 1.
    run.sealed = detail::saturated_u32(std::uint64_t{run.sealed} + sealed);
  }
  return run;
}

}  // namespace qv::ingest_store
