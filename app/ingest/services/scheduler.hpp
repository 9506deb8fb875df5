// ingest/services/scheduler.hpp - the ingest service task: start-up recovery, then the seal loop.
//
// `run_scheduler` subscribes to the capture bus first (so no event published after the start is
// missed), then repairs what an earlier run left: every live still open is ended "chrome_crashed"
// at its last event, every ended live without its final batch gets it, and expired batches are
// purged (a writer job of its own). It logs "ingest.startup.recovered" {sealed} and wakes the
// uploader and the status notifier, or logs "ingest.startup.failed" {error}; either way it spawns
// the recorder and the uploader and runs the seal loop for ever: draw an interval of 600 s +
// 180 s x jitter (420 to 780 s), publish `next_seal_at`, wake the notifier, sleep, then seal every
// open live ("ingest.seal.failed" {error} when the job fails) and wake the uploader when the seal
// made at least one batch. A live that fails inside a run is rolled back alone by the store.
//
// Lives on: one task of the runtime; the jobs run on "sqlite-writer".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "ingest/services/ingest_service.hpp"

namespace qv::app::ingest {

inline constexpr double kSealIntervalS = 600.0;
inline constexpr double kSealSpreadS = 180.0;

// The seal interval for `jitter`, clamped into [-1, 1] (a NaN counts as 0).
[[nodiscard]] std::chrono::nanoseconds seal_interval(double jitter) noexcept;

// `now_ms` plus the interval's whole milliseconds, saturating at the signed 64-bit maximum.
[[nodiscard]] std::int64_t seal_due_at(std::int64_t now_ms, std::chrono::nanoseconds interval) noexcept;

[[nodiscard]] boost::asio::awaitable<void> run_scheduler(std::shared_ptr<IngestService> service);

// The start-up half of `run_scheduler` (recovery, purge, wake-ups), without the subscription.
[[nodiscard]] boost::asio::awaitable<void> recover_at_start(const IngestService& service);

// One turn of the seal loop: interval, `next_seal_at`, sleep, seal.
[[nodiscard]] boost::asio::awaitable<void> seal_tick(const IngestService& service);

}  // namespace qv::app::ingest
