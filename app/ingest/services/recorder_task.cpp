// ingest/services/recorder_task.cpp - grouping bus messages into writer jobs, each event kept apart on failure.
#include "ingest/services/recorder_task.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <variant>

#include "qv/db/transaction.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/minutes.hpp"
#include "qv/ingest_store/recording.hpp"
#include "qv/ingest_store/rows.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "qv/log/log.hpp"

namespace qv::app::ingest {
namespace {

// Drains the capture bus into groups and stores each group as one writer job. `run_recorder` loops
// over `record_next_group`, whose job calls `record_group`: first the whole group under one
// savepoint, then, if an event failed, each event under its own. In both passes a `GroupRecorder`
// turns the events into store calls, while a `Recording` holds changed rows back until a flush.
// Whatever is not flushed before its savepoint is released is not covered by it, so the order
// flush, then release, matters.
constexpr log::Target kLog{"ingest"};
constexpr std::string_view kGroupSavepoint = "ingest_group";
constexpr std::string_view kEventSavepoint = "ingest_event";

using ingest_store::Error;
using ingest_store::LiveKey;
using ingest_store::MinuteColumn;
using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

// Keeps a huge unsigned count from turning negative: 2^63 becomes 2^63 - 1.
constexpr std::int64_t capped_i64(std::uint64_t value) noexcept {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

// Lives for one pass over a group on the writer's connection. It keeps references to the
// recording, the user id and the inputs, which must outlive it. `record` returns an error only for
// a store failure; events that do not apply count as success with nothing sealed.
class GroupRecorder {
 public:
  GroupRecorder(ingest_store::Recording& recording, const std::optional<std::string>& user_id, std::int64_t now_ms,
                const SealInputs& inputs)
      : recording_(recording), connection_(recording.connection()), user_id_(user_id), now_ms_(now_ms),
        inputs_(inputs) {}

  // The batches sealed by the event.
  std::expected<std::uint32_t, Error> record(const tiktok_capture::CaptureEvent& event) {
    if (const auto* started = std::get_if<tiktok_capture::LiveStarted>(&event)) return open(started->live);
    if (const auto* live_event = std::get_if<LiveEvent>(&event)) return add(*live_event);
    if (const auto* ended = std::get_if<tiktok_capture::LiveEnded>(&event)) return end(*ended);
    return 0u;
  }

 private:
  std::expected<std::uint32_t, Error> open(const tiktok_capture::LiveInfo& live) {
    // An earlier event of the same group may have remembered this live as not open; without this,
    // the events after the start would be ignored.
    open_starts_.erase(live.live_id.to_string());
    // No live is opened without a user, so its events find no open start and are skipped too. The
    // result is a success, so the rest of the group goes on.
    if (!user_id_) {
      kLog.warn("ingest.record.no_session", {{"live_id", live.live_id.to_string()}});
      return 0u;
    }
    auto opened = ingest_store::open_live(
        connection_, {live.live_id, *user_id_, live.room_id, live.unique_id, live.observer, live.started_at_ms});
    if (!opened) return std::unexpected(std::move(opened.error()));
    return 0u;
  }

  std::expected<std::uint32_t, Error> end(const tiktok_capture::LiveEnded& ended) {
    const LiveKey live(ended.live_id);
    // Events that follow the end must look the live up again and find it closed.
    open_starts_.erase(live.text);
    // The end and the seal read what the group's events changed, and change it.
    if (auto flushed = recording_.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
    // Only after the flush, or held changes would be lost. Later events then do not build on rows
    // from before the seal.
    recording_.forget();
    if (auto done = ingest_store::end_live(connection_, tiktok_capture::as_str(ended.reason), live, ended.ended_at_ms);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
    auto batches = ingest_store::seal_final(connection_, inputs_.context(now_ms_), ended.live_id);
    if (!batches) return std::unexpected(std::move(batches.error()));
    return static_cast<std::uint32_t>(batches->size());
  }

  std::expected<std::uint32_t, Error> add(const LiveEvent& event) {
    // Test events leave no trace, not even a minute.
    if (event.test) return 0u;
    const LiveKey live(event.live_id);
    auto start_ms = open_start(live);
    if (!start_ms) return std::unexpected(std::move(start_ms.error()));
    // The live is not open: the event is ignored, not failed.
    if (!*start_ms) return 0u;
    // An unreadable time falls back to the live's start, and one before the start is raised to it.
    // With a start at 1000, 900 becomes 1000 and 1500 stays.
    const std::int64_t t_ms = std::max(ingest_store::parse_instant(event.ts).value_or(**start_ms), **start_ms);
    // Noted before the kind is looked at, so an event that stores nothing else still counts here.
    recording_.note_event_time(live.text, ingest_store::utc_text(t_ms));
    auto done = by_kind(event, live, t_ms);
    if (!done) return std::unexpected(std::move(done.error()));
    return 0u;
  }

  // Likes, joins and viewer counts only change the minute's totals and return early. The other
  // kinds need the viewer's row first, because what they store refers to it.
  std::expected<void, Error> by_kind(const LiveEvent& event, const LiveKey& live, std::int64_t t_ms) {
    const std::string minute = ingest_store::minute_text(t_ms);
    switch (event.type) {
      case EventKind::Like:
        // A like without its details adds 0.
        return ingest_store::bump_minute(recording_, live.text, minute, MinuteColumn::Likes,
                                         event.like ? capped_i64(event.like->count) : 0);
      case EventKind::Join:
        return ingest_store::bump_minute(recording_, live.text, minute, MinuteColumn::Joins, 1);
      case EventKind::Viewers:
        if (!event.viewers) return {};
        return ingest_store::set_minute_viewers(recording_, live.text, minute, capped_i64(event.viewers->current));
      default:
        break;
    }
    auto viewer = ingest_store::upsert_viewer(recording_, live.text, event.user, inputs_.cloud_base);
    if (!viewer) return std::unexpected(std::move(viewer.error()));
    // No viewer could be stored for this user, so the event is dropped without an error.
    if (!*viewer) return {};
    // Dereferenced unchecked; the inputs must carry a session source.
    ingest_store::GameSessionSource& sessions = *inputs_.game_sessions;
    if (event.type == EventKind::Gift) {
      if (!event.gift) return {};
      return ingest_store::record_gift(recording_, live, sessions, **viewer, *event.gift, t_ms, now_ms_,
                                       inputs_.cloud_base);
    }
    if (event.type == EventKind::Comment) {
      auto recorded = ingest_store::record_comment(recording_, live, sessions, **viewer, t_ms,
                                                   event.comment.value_or(std::string()));
      if (!recorded) return std::unexpected(std::move(recorded.error()));
      return {};
    }
    const std::optional<ingest_store::InteractionType> interaction = ingest_store::interaction_of(event.type);
    // A kind with no interaction type ends here, with its viewer already written.
    if (!interaction) return {};
    // Only a subscription passes its details on.
    return ingest_store::record_interaction(recording_, live, sessions, **viewer, t_ms, *interaction,
                                            event.type == EventKind::Subscribe ? event.subscribe : std::nullopt);
  }

  // The live's start while it is open, none when it is not; read once per group and live, and
  // forgotten when the group opens or ends that live.
  std::expected<std::optional<std::int64_t>, Error> open_start(const LiveKey& live) {
    // A remembered "not open" is a hit as well, so a stray live costs one query, not one for each
    // event.
    if (auto known = open_starts_.find(live.text); known != open_starts_.end()) return known->second;
    auto started_at = ingest_store::open_live_start(connection_, live);
    if (!started_at) return std::unexpected(std::move(started_at.error()));
    std::optional<std::int64_t> start_ms;
    if (*started_at) {
      auto parsed = ingest_store::parse_instant(**started_at);
      // Unlike an event's own time, an unreadable stored start is an error, and it is not
      // remembered.
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      start_ms = *parsed;
    }
    open_starts_.emplace(live.text, start_ms);
    return start_ms;
  }

  ingest_store::Recording& recording_;
  db::Connection& connection_;
  const std::optional<std::string>& user_id_;
  std::int64_t now_ms_;
  const SealInputs& inputs_;
  // By live id text; an entry without a value means looked up and not open.
  std::map<std::string, std::optional<std::int64_t>> open_starts_;
};

}  // namespace

// The kind named in the failure log; a bus status is what remains after the three checks.
std::string event_kind(const tiktok_capture::CaptureEvent& event) {
  if (std::holds_alternative<tiktok_capture::LiveStarted>(event)) return "live_started";
  if (std::holds_alternative<tiktok_capture::LiveEnded>(event)) return "live_ended";
  if (const auto* live_event = std::get_if<LiveEvent>(&event)) return std::string(tiktok_decoder::as_str(live_event->type));
  return "status";
}

namespace {

// The whole group under one savepoint, the rows its events keep changing written once at its end.
// None when an event failed: the group is rolled back then, or the job failed (`error` says which).
std::optional<GroupRecorded> record_at_once(db::Connection& connection,
                                            const std::vector<tiktok_capture::SharedCaptureEvent>& group,
                                            const std::optional<std::string>& user_id, std::int64_t now_ms,
                                            const SealInputs& inputs, std::optional<db::Error>& error) {
  // Opened before the recording is created. Each return before the release drops it and takes the
  // group's writes back.
  auto savepoint = db::Savepoint::open(connection, kGroupSavepoint);
  if (!savepoint) {
    error = std::move(savepoint.error());
    return std::nullopt;
  }
  GroupRecorded recorded;
  ingest_store::Recording recording(connection);
  GroupRecorder recorder(recording, user_id, now_ms, inputs);
  // Starts as success.
  std::expected<void, Error> done;
  for (const tiktok_capture::SharedCaptureEvent& event : group) {
    // Status messages store nothing.
    if (std::holds_alternative<tiktok_capture::CaptureStatus>(*event)) continue;
    auto sealed = recorder.record(*event);
    if (!sealed) {
      done = std::unexpected(std::move(sealed.error()));
      break;
    }
    recorded.sealed += *sealed;
  }
  // Skipped after a failed event. A failing flush counts like a failing event, since held rows
  // cannot be traced to one.
  if (done) done = recording.flush();
  if (!done) {
    // SQLite can end the whole transaction on some errors. Then a second pass would have nothing
    // to run in, so the job fails; with `error` left empty the caller tries event by event.
    if (!connection.in_transaction()) error = job_error(done.error().message());
    return std::nullopt;  // the savepoint rolls the group back as it goes
  }
  if (auto released = savepoint->release(); !released) {
    error = std::move(released.error());
    return std::nullopt;
  }
  return recorded;
}

// Each event of the group under a savepoint of its own, its rows written before the next: one that
// fails is rolled back alone and reported.
std::expected<GroupRecorded, db::Error> record_one_by_one(db::Connection& connection,
                                                          const std::vector<tiktok_capture::SharedCaptureEvent>& group,
                                                          const std::optional<std::string>& user_id,
                                                          std::int64_t now_ms, const SealInputs& inputs) {
  GroupRecorded recorded;
  // A new recording and recorder, because what the first pass remembered was rolled back.
  ingest_store::Recording recording(connection);
  GroupRecorder recorder(recording, user_id, now_ms, inputs);
  for (const tiktok_capture::SharedCaptureEvent& event : group) {
    if (std::holds_alternative<tiktok_capture::CaptureStatus>(*event)) continue;
    auto savepoint = db::Savepoint::open(connection, kEventSavepoint);
    if (!savepoint) return std::unexpected(std::move(savepoint.error()));
    auto sealed = recorder.record(*event);
    // Flushed inside the event's savepoint, so a write that fails is charged to the event that
    // caused it.
    std::expected<void, Error> done = sealed ? recording.flush() : std::unexpected(std::move(sealed.error()));
    if (!done) {
      // With the transaction gone, the earlier events are gone too, and going on would store the
      // rest without it.
      if (!connection.in_transaction()) return std::unexpected(job_error(done.error().message()));
      recorded.failures.push_back(EventFailure{event_kind(*event), done.error().message()});
      // Otherwise the failed event's held rows would go out with the next event's flush.
      recording.forget();
      continue;  // the savepoint rolls the event back as it goes
    }
    if (auto released = savepoint->release(); !released) return std::unexpected(std::move(released.error()));
    // Added only after the release, so batches of a rolled-back event are not counted.
    recorded.sealed += *sealed;
  }
  return recorded;
}

}  // namespace

// Three outcomes: everything stored, a failed job, or a second pass. If one event of five cannot
// be stored, the first pass leaves nothing behind and the second stores four and reports one
// failure.
std::expected<GroupRecorded, db::Error> record_group(db::Connection& connection,
                                                     const std::vector<tiktok_capture::SharedCaptureEvent>& group,
                                                     const std::optional<std::string>& user_id, std::int64_t now_ms,
                                                     const SealInputs& inputs) {
  std::optional<db::Error> error;
  if (auto recorded = record_at_once(connection, group, user_id, now_ms, inputs, error)) return std::move(*recorded);
  if (error) return std::unexpected(std::move(*error));
  return record_one_by_one(connection, group, user_id, now_ms, inputs);
}

boost::asio::awaitable<std::optional<GroupReport>> record_next_group(const IngestService& service,
                                                                    tiktok_capture::CaptureBus::Receiver& events,
                                                                    const SealInputs& inputs) {
  std::optional<tiktok_capture::SharedCaptureEvent> first = co_await events.recv();
  // The bus has ended, which also ends `run_recorder`.
  if (!first) co_return std::nullopt;
  std::vector<tiktok_capture::SharedCaptureEvent> group;
  // What is already queued joins without waiting, so a quiet bus gives groups of one and a backlog
  // is written in one job.
  group.push_back(std::move(*first));
  while (std::optional<tiktok_capture::SharedCaptureEvent> more = events.try_recv()) group.push_back(std::move(*more));

  // The size is taken before the group is moved into the job; it includes status messages.
  const GroupReport report{group.size(), 0};
  // Read once, so a sign-in or sign-out during the write does not split the group between users.
  const std::optional<std::string> user_id = user_of(service.handle.session->state());
  // The job owns or copies all it uses, as it runs on the writer's thread.
  auto job = [group = std::move(group), user_id, now_ms = service.clock().now_ms(),
              inputs](db::Connection& connection) { return record_group(connection, group, user_id, now_ms, inputs); };
  // The reported time therefore includes the wait in the writer's queue.
  const std::int64_t queued_mono_ms = service.clock().mono_ms();
  auto writing = service.handle.database.write(std::move(job));
  auto recorded = co_await std::move(writing);
  const GroupReport done{report.signals, service.clock().mono_ms() - queued_mono_ms};
  // Nothing of this group was stored and it is not tried again; the report is still returned, so
  // the recorder goes on with the next one.
  if (!recorded) {
    kLog.error("ingest.record.failed", {{"signals", report.signals}, {"error", recorded.error().message()}});
    service.problems->raise(problems::ProblemKind::StorageError);
    co_return done;
  }
  for (const EventFailure& failure : recorded->failures) {
    kLog.error("ingest.record.failed", {{"kind", failure.kind}, {"error", failure.error}});
  }
  // Raised once however many events failed.
  if (!recorded->failures.empty()) service.problems->raise(problems::ProblemKind::StorageError);
  // The uploader has new work only when a batch was sealed, but the status is announced after each
  // stored group.
  if (recorded->sealed >= 1) service.signals().upload_wake.notify();
  service.signals().status_wake.notify();
  co_return done;
}

// Service and receiver are taken by value, so the coroutine keeps both alive across its waits.
boost::asio::awaitable<void> run_recorder(std::shared_ptr<IngestService> service,
                                          tiktok_capture::CaptureBus::Receiver events) {
  // Built once; all groups of this run share the same inputs.
  const SealInputs inputs = SealInputs::of(*service);
  for (;;) {
    std::optional<GroupReport> recorded = co_await record_next_group(*service, events, inputs);
    if (!recorded) co_return;
  }
}

}  // namespace qv::app::ingest
