// ingest/services/notifier.cpp - throttled "sync:changed" and the rejected-batches problem.
#include "ingest/services/notifier.hpp"

#include <optional>
#include <string>

#include "ingest/repositories/sync_status_repo.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {
// Loops for as long as its task lives: wait for a wake, keep the spacing, read the status, emit
// it, and set or clear the problem from that same status.
constexpr log::Target kLog{"ingest"};
}

boost::asio::awaitable<void> run_notifier(IngestHandle handle, std::shared_ptr<platform::UiEventSink> sink,
                                          std::shared_ptr<problems::ProblemCenter> problems) {
  async::Clock& clock = *handle.clock;
  std::optional<std::int64_t> last_emission_mono_ms;
  for (;;) {
    co_await handle.signals->status_wake.wait();
    // The first emission does not wait. With the last at 1000, a wake at 1100 sleeps until 1250,
    // while one at 1400 goes on at once.
    if (last_emission_mono_ms) co_await clock.sleep_until(*last_emission_mono_ms + kStatusSpacingMs);
    // Stamped before the read, so a failed read also uses up the spacing.
    last_emission_mono_ms = clock.mono_ms();
    // The status read now covers every change until now, so a wake kept meanwhile is spent.
    static_cast<void>(select_try(handle.signals->status_wake));

    std::expected<SyncStatus, std::string> status = co_await query_sync_status(handle);
    if (!status) {
      kLog.warn("ingest.status.read_failed", {{"error", status.error()}});
      // Nothing is retried here; the next wake brings the next read.
      continue;
    }
    platform::emit_record(*sink, kSyncChangedEvent, *status);
    if (status->rejected > 0) {
      problems->raise(problems::ProblemKind::SyncBatchRejected, std::to_string(status->rejected));
    } else {
      problems->clear(problems::ProblemKind::SyncBatchRejected);
    }
  }
}

}  // namespace qv::app::ingest
