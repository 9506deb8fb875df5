// Tests of the upload-queue status: the golden JSON of an empty and a filled store, the notifier's
// throttle and problem, and the two sync commands.
#include <gtest/gtest.h>

#include <string>

#include "ingest/commands/sync.hpp"
#include "ingest/repositories/sync_status_repo.hpp"
#include "ingest/services/notifier.hpp"
#include "qv/json/writer.hpp"
#include "support.hpp"

namespace qv::app::ingest::testing {
namespace status_test {
namespace {

class Status : public IngestFixture {
 protected:
  // Returns the status as JSON text, so the comparisons also fix the order of the keys. A failed
  // read marks the test and gives an empty string, which matches neither expected text.
  std::string status_json() {
    auto status = run(query_sync_status(service_->handle));
    EXPECT_TRUE(status.has_value());
    return status ? json::to_text(json::write(*status)) : std::string();
  }

  // Two lives of the user (one with two unsealed rows, a pending batch of two rows and a sealed
  // minute, one confirmed), and another user's pending batch.
  void fill() {
    // Each batch tests one choice of the query. `b-old` and `b-conf` are both confirmed, but only
    // the later is listed. `b-rej` was created last, yet `b-pend` has the later attempt. `b-other`
    // has the highest attempt count and the latest attempt of all, so it would show up in
    // `retries` or `lastBatch` if the user filter were lost.
    exec(R"sql(
INSERT INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, started_at)
  VALUES ('live-1', 'user-1', '1', 'rosa', 0, '2026-01-01T00:00:00.000Z'),
         ('live-9', 'user-9', '9', 'otro', 0, '2026-01-01T00:00:00.000Z');
INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, raw_bytes, rows,
  attempts, next_attempt_at_ms, last_attempt_at_ms, last_error_code, reject_reason, reject_path, server_status,
  confirmed_at_ms) VALUES
  ('b-old', 'live-1', 'user-1', '2026-01-01T00:01:00.000Z', 0, 'confirmed', X'00', 100, 300, 4, 1, 0, 1767225700000,
   NULL, NULL, NULL, 'queued', 1767225700000),
  ('b-conf', 'live-1', 'user-1', '2026-01-01T00:02:00.000Z', 0, 'confirmed', X'00', 110, 330, 5, 1, 0, 1767225710000,
   NULL, NULL, NULL, 'duplicate', 1767225710000),
  ('b-pend', 'live-1', 'user-1', '2026-01-01T00:03:00.000Z', 0, 'pending', X'00', 120, 360, 3, 2, 1767225900000,
   1767225800000, 'HTTP_500', NULL, NULL, NULL, NULL),
  ('b-rej', 'live-1', 'user-1', '2026-01-01T00:04:00.000Z', 1, 'rejected', X'00', 130, 390, 6, 1, 0, 1767225750000,
   'INGEST_SCHEMA', 'range', '/gifts/0', NULL, NULL),
  ('b-other', 'live-9', 'user-9', '2026-01-01T00:05:00.000Z', 0, 'pending', X'00', 1, 1, 1, 7, 1, 1767225990000,
   'HTTP_500', NULL, NULL, NULL, NULL);
INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, comment_text, batch_id) VALUES
  ('live-1', 1, 'comment', '2026-01-01T00:00:01.000Z', '1', 'a', 'b-old'),
  ('live-1', 2, 'comment', '2026-01-01T00:00:02.000Z', '1', 'b', 'b-pend'),
  ('live-1', 3, 'comment', '2026-01-01T00:00:03.000Z', '1', 'c', 'b-pend'),
  ('live-1', 4, 'comment', '2026-01-01T00:00:04.000Z', '1', 'd', 'b-rej'),
  ('live-1', 5, 'comment', '2026-01-01T00:00:05.000Z', '1', 'e', NULL),
  ('live-1', 6, 'comment', '2026-01-01T00:00:06.000Z', '1', 'f', NULL),
  ('live-9', 1, 'comment', '2026-01-01T00:00:01.000Z', '2', 'x', NULL);
INSERT INTO ingest_minutes (live_id, minute_ts, batch_id) VALUES
  ('live-1', '2026-01-01T00:00:00.000Z', 'b-pend'), ('live-1', '2026-01-01T00:01:00.000Z', 'b-conf');
)sql");
  }
};

// Also the expected answer when nobody is signed in, even if the store holds batches.
constexpr std::string_view kEmpty =
    R"({"pendingEvents":0,"pendingBatches":0,"retries":0,"nextAttemptAt":null,"nextSealAt":null,"lastBatch":null,)"
    R"("batches":[],"rejected":0,"pausedForSession":false})";

TEST_F(Status, AnEmptyStore) { EXPECT_EQ(status_json(), kEmpty); }

TEST_F(Status, AFilledStoreShowsTheUsersQueueOnly) {
  fill();
  // Shown as 1767226200000, since `kT0` is 1767225600000.
  signals().next_seal_at = kT0 + 600'000;
  // Used twice below: as `lastBatch` and as the middle entry of `batches`.
  const std::string pending =
      R"({"batchId":"b-pend","liveId":"live-1","createdAt":"2026-01-01T00:03:00.000Z","final":false,"status":"pending",)"
      R"("serverStatus":null,"rows":3,"sizeBytes":120,"attempts":2,"nextAttemptAt":1767225900000,)"
      R"("lastAttemptAt":1767225800000,"lastError":"HTTP_500","rejectReason":null,"rejectPath":null})";
  // `batches` runs from newest to oldest by creation: 00:04, 00:03, 00:02. `lastBatch` is
  // `b-pend`, whose attempt at 1767225800000 is later than the one of `b-rej` at 1767225750000.
  // `retries` is 2, the attempts of the pending batch; those of the rejected and confirmed ones
  // are not added. `nextAttemptAt` is null for batches that are no longer pending, although their
  // column holds 0.
  const std::string expected =
      R"({"pendingEvents":5,"pendingBatches":1,"retries":2,"nextAttemptAt":1767225900000,"nextSealAt":1767226200000,)"
      R"("lastBatch":)" + pending + R"(,"batches":[)"
      R"({"batchId":"b-rej","liveId":"live-1","createdAt":"2026-01-01T00:04:00.000Z","final":true,"status":"rejected",)"
      R"("serverStatus":null,"rows":6,"sizeBytes":130,"attempts":1,"nextAttemptAt":null,"lastAttemptAt":1767225750000,)"
      R"("lastError":"INGEST_SCHEMA","rejectReason":"range","rejectPath":"/gifts/0"},)" + pending +
      R"(,{"batchId":"b-conf","liveId":"live-1","createdAt":"2026-01-01T00:02:00.000Z","final":false,)"
      R"("status":"confirmed","serverStatus":"duplicate","rows":5,"sizeBytes":110,"attempts":1,"nextAttemptAt":null,)"
      R"("lastAttemptAt":1767225710000,"lastError":null,"rejectReason":null,"rejectPath":null}],"rejected":1,)"
      R"("pausedForSession":false})";
  EXPECT_EQ(status_json(), expected) << "pending events: two unsealed rows, two rows and a minute of b-pend";

  session_->publish(auth::SessionState::logged_out());
  // Zero is written as null, which `kEmpty` expects for `nextSealAt`.
  signals().next_seal_at = 0;
  EXPECT_EQ(status_json(), kEmpty) << "signed out, no account's data is shown";
}

TEST_F(Status, TheNotifierKeepsTheRejectedProblemInStep) {
  add_batch("b-1", "2026-01-01T00:00:01.000Z", kT0, "rejected");
  add_batch("b-2", "2026-01-01T00:00:02.000Z", kT0, "rejected");
  service_->spawn(run_notifier(service_->handle, sink_, problems_), "notifier");
  signals().status_wake.notify();
  ASSERT_TRUE(eventually([&] { return sink_->of("sync:changed").size() == 1; }));
  // Polled separately, because the problem may be raised after the event was emitted.
  ASSERT_TRUE(eventually([&] { return problems_->snapshot().size() == 1; }));
  EXPECT_EQ(problems_->snapshot()[0].kind, problems::ProblemKind::SyncBatchRejected);
  // The detail is the number of rejected batches, as text.
  EXPECT_EQ(problems_->snapshot()[0].detail, "2");

  exec("DELETE FROM ingest_batches");
  signals().status_wake.notify();
  // This wake comes within the spacing after the first emission, so the notifier sleeps before it
  // emits again. The test waits for that sleep before it moves the clock, or the advance could be
  // lost.
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() == 1; }));
  clock_.advance(kStatusSpacingMs);
  ASSERT_TRUE(eventually([&] { return problems_->snapshot().empty(); }));
  // Read without waiting once the problem is gone, so the emission has to come before the problem
  // is cleared.
  EXPECT_EQ(sink_->of("sync:changed").back(), kEmpty);
}

TEST_F(Status, TwentyWakesWithinAHundredMillisecondsGiveAtMostTwoEmissions) {
  service_->spawn(run_notifier(service_->handle, sink_, problems_), "notifier");
  for (int n = 0; n < 20; ++n) {
    signals().status_wake.notify();
    // The first wake must be seen to emit at once. Without this pause the notifier might start
    // late and fold it into the later ones.
    if (n == 0) {
      ASSERT_TRUE(eventually([&] { return sink_->of("sync:changed").size() == 1; }));
    }
    // Twenty steps of 5 ms make 100 ms in all, too little to end the spacing, so the other 19
    // wakes collapse into a single pending emission.
    clock_.advance(5);
  }
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() == 1; }));
  EXPECT_EQ(sink_->of("sync:changed").size(), 1u);
  clock_.advance(kStatusSpacingMs);
  ASSERT_TRUE(eventually([&] { return sink_->of("sync:changed").size() == 2; }));
  // With the notifier no longer asleep, no third emission is waiting for the clock, and the final
  // count is settled.
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() == 0; }));
  EXPECT_EQ(sink_->of("sync:changed").size(), 2u);
}

TEST_F(Status, RetryNowMakesTheUsersPendingBatchesDueAndWakesBoth) {
  // Both batches are due 500 s ahead, but `b-9` belongs to another user and must keep its time.
  add_batch("b-1", "2026-01-01T00:00:01.000Z", kT0 + 500'000);
  add_batch("b-9", "2026-01-01T00:00:02.000Z", kT0 + 500'000, "pending", "user-9");
  clock_.advance(1'000);
  auto status = run(sync_retry_now(service_->handle));
  ASSERT_TRUE(status.has_value());
  // Due now means the current virtual time, 1'000 ms after `kT0`.
  EXPECT_EQ(status->next_attempt_at, kT0 + 1'000);
  EXPECT_EQ(column("SELECT next_attempt_at_ms - " + std::to_string(kT0) + " FROM ingest_batches ORDER BY batch_id"),
            (std::vector<std::string>{"1000", "500000"}));
  EXPECT_EQ(capture_.count("ingest.upload.retry_now"), 1u);
  // Taking the wake also empties the signal. Otherwise the last check of this test would find this
  // one and not show what the signed-out call does.
  EXPECT_TRUE(select_try(signals().upload_wake).has_value());
  EXPECT_TRUE(select_try(signals().status_wake).has_value());

  session_->publish(auth::SessionState::logged_out());
  // Moves the clock to 2'000, so a signed-out retry that still touched `b-1` would show as 2000
  // instead of 1000.
  clock_.advance(1'000);
  auto signed_out = run(sync_retry_now(service_->handle));
  ASSERT_TRUE(signed_out.has_value());
  EXPECT_EQ(json::to_text(json::write(*signed_out)), kEmpty);
  EXPECT_EQ(one("SELECT next_attempt_at_ms - " + std::to_string(kT0) + " FROM ingest_batches WHERE batch_id = 'b-1'"),
            "1000");
  EXPECT_FALSE(select_try(signals().upload_wake).has_value());
}

TEST_F(Status, AFailedReadIsTheInternalError) {
  // Takes the file away from under the database so that the read fails.
  std::filesystem::remove(database_->path());
  // Goes through the command and not the plain query used by `status_json`: the caller gets a
  // general error code, and the failure is logged once.
  auto status = run(sync_status(service_->handle));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(capture_.count("ipc.internal_error"), 1u);
}

}  // namespace
}  // namespace status_test
}  // namespace qv::app::ingest::testing
