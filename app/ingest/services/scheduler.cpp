// ingest/services/scheduler.cpp - recovery at start, the jittered seal loop, and their writer jobs.
#include "ingest/services/scheduler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ingest/services/purge_job.hpp"
#include "ingest/services/recorder_task.hpp"
#include "ingest/services/seal_inputs.hpp"
#include "ingest/services/uploader.hpp"
#include "qv/ingest_store/seal_runs.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {

constexpr log::Target kLog{"ingest"};

boost::asio::awaitable<std::expected<ingest_store::RecoveryRun, db::Error>> recover(const IngestService& service,
                                                                                   std::int64_t now_ms) {
  auto job = [inputs = SealInputs::of(service),
              now_ms](db::Connection& connection) -> std::expected<ingest_store::RecoveryRun, db::Error> {
    auto run = ingest_store::recover_open_lives(connection, inputs.context(now_ms));
    if (!run) return std::unexpected(job_error(run.error().message()));
    return std::move(*run);
  };
  auto writing = service.handle.database.write(std::move(job));
  auto done = co_await std::move(writing);
  co_return done;
}

boost::asio::awaitable<std::expected<ingest_store::SealRun, db::Error>> seal_open(const IngestService& service,
                                                                                 std::int64_t now_ms) {
  auto job = [inputs = SealInputs::of(service),
              now_ms](db::Connection& connection) -> std::expected<ingest_store::SealRun, db::Error> {
    auto run = ingest_store::seal_open_lives(connection, inputs.context(now_ms));
    if (!run) return std::unexpected(job_error(run.error().message()));
    return std::move(*run);
  };
  auto writing = service.handle.database.write(std::move(job));
  auto done = co_await std::move(writing);
  co_return done;
}

}  // namespace

std::chrono::nanoseconds seal_interval(double jitter) noexcept {
  const double j = std::isnan(jitter) ? 0.0 : std::clamp(jitter, -1.0, 1.0);
  const double seconds = kSealIntervalS + kSealSpreadS * j;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::int64_t seal_due_at(std::int64_t now_ms, std::chrono::nanoseconds interval) noexcept {
  const std::int64_t interval_ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
  if (interval_ms > 0 && now_ms > std::numeric_limits<std::int64_t>::max() - interval_ms) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return now_ms + interval_ms;
}

boost::asio::awaitable<void> recover_at_start(const IngestService& service) {
  const std::int64_t now_ms = service.clock().now_ms();
  auto recovered = co_await recover(service, now_ms);
  if (recovered) {
    kLog.info("ingest.startup.recovered", {{"sealed", recovered->sealed}});
    service.signals().upload_wake.notify();
    service.signals().status_wake.notify();
  } else {
    kLog.error("ingest.startup.failed", {{"error", recovered.error().message()}});
  }
  co_await purge_expired_batches(service.handle.database, now_ms);
}

boost::asio::awaitable<void> seal_tick(const IngestService& service) {
  const std::chrono::nanoseconds interval = seal_interval(service.jitter());
  const std::int64_t due_at = seal_due_at(service.clock().now_ms(), interval);
  service.signals().next_seal_at.store(due_at, std::memory_order_release);
  service.signals().status_wake.notify();
  co_await service.clock().sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(interval).count());

  auto sealed = co_await seal_open(service, service.clock().now_ms());
  if (!sealed) {
    kLog.error("ingest.seal.failed", {{"error", sealed.error().message()}});
    co_return;
  }
  if (!sealed->batches.empty()) service.signals().upload_wake.notify();
}

boost::asio::awaitable<void> run_scheduler(std::shared_ptr<IngestService> service) {
  tiktok_capture::CaptureBus::Receiver events = co_await service->bus.subscribe();
  co_await recover_at_start(*service);
  service->spawn(run_recorder(service, std::move(events)), "ingest.recorder");
  service->spawn(run_uploader(service), "ingest.uploader");
  for (;;) co_await seal_tick(*service);
}

}  // namespace qv::app::ingest
