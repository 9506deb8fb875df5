// tests/seal_runs_test.cpp - the scheduled seal and the start-up recovery over several lives: a live that fails is
// rolled back alone and skipped, idle streaks are closed, lives left open end at their last event,
// and purging is not part of either run.
#include "qv/ingest_store/seal_runs.hpp"

#include <gtest/gtest.h>

#include "qv/ingest_store/batches.hpp"
#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/rows.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "qv/log/capture_sink.hpp"
#include "support.hpp"

namespace qv::ingest_store {
namespace seal_runs_test {
namespace {

using testing::at;
using testing::at_text;
using testing::id;
using testing::streak_frame;
using testing::user;

class SealRuns : public testing::StoreTest {
 protected:
  // Opens a live with one viewer and one comment, and notes the comment's time as the last event.
  // That note matters for recovery, which ends a live left open at its last event.
  LiveKey live_with_comment(std::uint64_t n, std::int64_t started, std::int64_t comment_at) {
    const LiveKey live(id(n));
    open(live.id, started);
    ok([&](Recording& c) { return upsert_viewer(c, live.text, user("501"), testing::kCloud); });
    ok([&](Recording& c) { return record_comment(c, live, sessions_, "501", comment_at, "hola"); });
    ok([&](Recording& c) {
      c.note_event_time(live.text, utc_text(comment_at));
      return std::expected<void, Error>{};
    });
    return live;
  }
  std::int64_t unsealed(const LiveKey& live) {
    return int1("SELECT COUNT(*) FROM ingest_rows WHERE batch_id IS NULL AND live_id = '" + live.text + "'");
  }
  std::string where(const LiveKey& live) { return " WHERE live_id = '" + live.text + "'"; }
};

TEST_F(SealRuns, ABrokenLiveIsSkippedAndTheOthersAreSealed) {
  // The starts are one second apart and the results are checked by position, with a before c. The
  // default live is open as well but has nothing to seal, so it adds no batch.
  const LiveKey a = live_with_comment(0xA1, at(0), at(1));
  const LiveKey b = live_with_comment(0xA2, at(0, 1), at(1));
  const LiveKey c = live_with_comment(0xA3, at(0, 2), at(1));
  // b: an idle streak the run closes before it reaches the row it cannot read.
  ok([&](Recording& conn) {
    return record_gift(conn, b, sessions_, "501", streak_frame("1", 1, 1), at(1), at(1), testing::kCloud);
  });
  // The bad game id makes the seal of b fail when it reads the comment. By then the run has
  // already closed b's streak, quiet since 20:01, so there is a change to roll back.
  exec("UPDATE ingest_rows SET game_id = 'not-a-uuid' WHERE kind = 'comment' AND live_id = '" + b.text + "'");

  log::ScopedCapture logs;
  // The run as a whole succeeds although one live fails. Callers have to look at failures, which
  // carries the live and its error; the same two facts go to the log.
  const SealRun run = ok([&](db::Connection& conn) { return seal_open_lives(conn, context(at(10))); });
  ASSERT_EQ(run.batches.size(), 2U);
  EXPECT_EQ(run.batches[0].live_id, a.id);
  EXPECT_EQ(run.batches[1].live_id, c.id);
  ASSERT_EQ(run.failures.size(), 1U);
  EXPECT_EQ(run.failures[0].live_id, b.text);
  EXPECT_EQ(run.failures[0].error.code, Code::InvalidId);
  const auto failed = logs.sink().events_with_key("ingest.seal.live_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].level, log::Level::Error);
  EXPECT_EQ(failed[0].text("live_id"), b.text);
  EXPECT_EQ(failed[0].text("error"), run.failures[0].error.message());

  EXPECT_EQ(unsealed(a), 0);
  EXPECT_EQ(unsealed(c), 0);
  // Both of b's rows, the comment and the gift, are still waiting, so a later run can pick them
  // up.
  EXPECT_EQ(unsealed(b), 2);
  EXPECT_EQ(int1("SELECT streak_open FROM ingest_rows WHERE kind = 'gift'"), 1) << "b's streak close was rolled back";
  // The comment and the gift both fall at 20:01 and share one minute row, which must be unsealed
  // like the rows.
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_minutes WHERE batch_id IS NULL AND live_id = '" + b.text + "'"), 1);
}

TEST_F(SealRuns, StreaksQuietForThirtySecondsAreClosedAndSealedInTheSameRun) {
  // Both streaks start at 20:01 and differ only in when they were last seen. At 20:09:00 the first
  // has been quiet for exactly 30 seconds and is closed, while the second, at 29 seconds, stays
  // open.
  ok([&](Recording& conn) {
    return record_gift(conn, key_, sessions_, "501", streak_frame("old", 2, 2), at(1), at(8, 30), testing::kCloud);
  });
  ok([&](Recording& conn) {
    return record_gift(conn, key_, sessions_, "501", streak_frame("new", 3, 3), at(1), at(8, 31), testing::kCloud);
  });
  ok([&](Recording& c) { return upsert_viewer(c, key_.text, user("501"), testing::kCloud); });
  const SealRun run = ok([&](db::Connection& conn) { return seal_open_lives(conn, context(at(9))); });
  ASSERT_EQ(run.batches.size(), 1U);
  const auto docs = batch_documents();
  ASSERT_EQ(docs[0]["gifts"].size(), 1U);
  EXPECT_EQ(docs[0]["gifts"][0]["streak_id"], "old");
  // The gifts of the closed streak are in the same minute, 20:01. One open streak holds back the
  // whole minute, even though the closed streak's own row goes out.
  EXPECT_TRUE(docs[0]["minutes"].empty()) << "the minute still has the 29-second-old streak open";
  EXPECT_EQ(text1("SELECT streak_open FROM ingest_rows WHERE streak_id = 'new'"), "1");
}

TEST_F(SealRuns, RecoveryEndsLivesLeftOpenAndSkipsTheOnesItCannotRecover) {
  const LiveKey crashed = live_with_comment(0xA1, at(0), at(7, 15));
  const LiveKey bad_start(id(0xA2));
  open(bad_start.id, at(1));
  // This live fails before it can be given an end, because its start cannot be read. It therefore
  // stays open, unlike bad_row below, which has an end and fails only when its rows are sealed.
  exec("UPDATE ingest_lives SET started_at = 'yesterday'" + where(bad_start));
  const LiveKey bad_row = live_with_comment(0xA3, at(2), at(3));
  ok([&](db::Connection& conn) { return end_live(conn, "user_stop", bad_row, at(4)); });
  exec("UPDATE ingest_rows SET game_session_id = 'x'" + where(bad_row));
  const LiveKey ended = live_with_comment(0xA4, at(3), at(4));
  ok([&](db::Connection& conn) { return end_live(conn, "live_ended", ended, at(5)); });
  // An old confirmed batch of the default live: recovery does not purge.
  ok([&](db::Connection& conn) { return end_live(conn, "user_stop", key_, at(1)); });
  // The default live is ended and final-sealed here, so recovery has nothing left to do for it and
  // it is not part of the two counted below.
  const auto old = ok([&](db::Connection& conn) { return seal_final(conn, context(at(1)), live_); });
  // Confirmed at time 0, the batch is far older than a week when recovery runs. It would be gone
  // afterwards if recovery purged.
  ok([&](db::Connection& conn) { return batch_confirmed(conn, old.at(0).batch_id.to_string(), "queued", 0); });

  log::ScopedCapture logs;
  const RecoveryRun run = ok([&](db::Connection& conn) { return recover_open_lives(conn, context(at(60))); });
  // The two are the crashed live, which recovery ends first, and the live that had ended normally
  // but was never final-sealed.
  EXPECT_EQ(run.sealed, 2U);
  ASSERT_EQ(run.failures.size(), 2U);
  EXPECT_EQ(run.failures[0].live_id, bad_start.text);
  EXPECT_EQ(run.failures[0].error.message(), "instante inválido: yesterday");
  EXPECT_EQ(run.failures[1].live_id, bad_row.text);
  EXPECT_EQ(logs.count("ingest.startup.live_failed"), 2U);

  // The end is the last event, 20:07:15, not the time of the recovery at 21:00, so the time the
  // program was down does not count as part of the live.
  EXPECT_EQ(text1("SELECT ended_at || ' ' || end_reason || ' ' || final_sealed FROM ingest_lives" + where(crashed)),
            at_text(7, 15) + " chrome_crashed 1");
  EXPECT_EQ(text1("SELECT COALESCE(ended_at, 'open') FROM ingest_lives" + where(bad_start)), "open");
  EXPECT_EQ(text1("SELECT final_sealed FROM ingest_lives" + where(bad_row)), "0");
  EXPECT_EQ(unsealed(bad_row), 1);
  EXPECT_EQ(text1("SELECT final_sealed FROM ingest_lives" + where(ended)), "1");
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_batches WHERE status = 'confirmed'"), 1);
}

TEST_F(SealRuns, NothingToRecoverStillSucceeds) {
  // The fixture opens a default live for each test; it has to go for the table to be really empty.
  exec("DELETE FROM ingest_lives");
  const RecoveryRun run = ok([&](db::Connection& conn) { return recover_open_lives(conn, context(at(60))); });
  EXPECT_EQ(run.sealed, 0U);
  EXPECT_TRUE(run.failures.empty());
  const SealRun seal_run = ok([&](db::Connection& conn) { return seal_open_lives(conn, context(at(60))); });
  EXPECT_TRUE(seal_run.batches.empty());
}

}  // namespace
}  // namespace seal_runs_test
}  // namespace qv::ingest_store
