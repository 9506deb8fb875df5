// ingest/services/recorder_task.hpp - the live recorder: capture bus messages into the ingest tables.
//
// One task with its own bus subscription (a bounded queue of 10,000 messages that never drops:
// while a job runs and the queue is full, capture waits). Each turn waits for a message, takes
// every further one already queued, and records the group in one writer job, so a burst costs few
// jobs and at most one recorder job sits in the writer's queue. A live opens with "live started"
// while a user is signed in ("ingest.record.no_session" {live_id} otherwise, and the live's
// events are skipped), gathers rows, viewers and minutes while it is open, and ends with "live
// ended", which seals its final batch.
//
// A group is recorded under one savepoint, the rows its events keep changing (the live's row
// numbers, its minutes, viewers and open streaks) read once and written once at its end. Should an
// event fail, the group is rolled back and recorded again with every event in a savepoint of its
// own: the one that fails is rolled back alone, logged "ingest.record.failed" {kind, error} and
// raises "storage_error", and the other events of the group stay. A job that fails as a whole (the
// writer gone, a savepoint that cannot be made) logs "ingest.record.failed" {signals, error} and
// raises "storage_error"; the task goes on. A group that sealed a batch wakes the uploader; every
// recorded group wakes the status notifier.
//
// Lives on: one task of the runtime; `record_group` runs on "sqlite-writer".
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "ingest/services/ingest_service.hpp"
#include "ingest/services/seal_inputs.hpp"
#include "qv/db/connection.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

namespace qv::app::ingest {

struct EventFailure {
  std::string kind;  // "live_started", "live_ended" or the live event's kind
  std::string error;
};

struct GroupRecorded {
  std::uint32_t sealed = 0;  // batches made by the final seals of the group
  std::vector<EventFailure> failures;
};

// The kind an event is logged under.
[[nodiscard]] std::string event_kind(const tiktok_capture::CaptureEvent& event);

// Records `group` (in order) for `user_id` at `now_ms`, inside the writer's transaction.
[[nodiscard]] std::expected<GroupRecorded, db::Error> record_group(
    db::Connection& connection, const std::vector<tiktok_capture::SharedCaptureEvent>& group,
    const std::optional<std::string>& user_id, std::int64_t now_ms, const SealInputs& inputs);

// One turn of the task: the group it recorded (its size, and how long the writer job took from
// queueing to its committed answer), or none once the bus has closed.
struct GroupReport {
  std::size_t signals = 0;
  std::int64_t write_ms = 0;
};
[[nodiscard]] boost::asio::awaitable<std::optional<GroupReport>> record_next_group(
    const IngestService& service, tiktok_capture::CaptureBus::Receiver& events, const SealInputs& inputs);

[[nodiscard]] boost::asio::awaitable<void> run_recorder(std::shared_ptr<IngestService> service,
                                                        tiktok_capture::CaptureBus::Receiver events);

}  // namespace qv::app::ingest
