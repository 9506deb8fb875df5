// ingest/services/purge_job.cpp - the purge as a writer job.
#include "ingest/services/purge_job.hpp"

#include "ingest/services/ingest_service.hpp"
#include "qv/ingest_store/purge.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {
// Queues the purge on the writer and waits for it; a failure ends in the log, so callers get
// nothing to check.
constexpr log::Target kLog{"ingest"};
}

// `database` is held by reference across the wait and must outlive it; `now_ms` is copied into the
// job.
boost::asio::awaitable<void> purge_expired_batches(const db::Database& database, std::int64_t now_ms) {
  auto job = [now_ms](db::Connection& connection) -> std::expected<void, db::Error> {
    auto report = ingest_store::purge_expired(connection, now_ms);
    // Returning the error lets the writer see the job as failed.
    if (!report) return std::unexpected(job_error(report.error().message()));
    return {};
  };
  auto writing = database.write(std::move(job));
  auto done = co_await std::move(writing);
  if (!done) kLog.error("ingest.purge.failed", {{"error", done.error().message()}});
}

}  // namespace qv::app::ingest
