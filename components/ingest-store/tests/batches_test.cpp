// tests/batches_test.cpp - the batch lifecycle: the oldest pending batch, transitions that apply only while
// pending, making every batch due at once, and reading summaries.
#include "qv/ingest_store/batches.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace qv::ingest_store {
namespace batches_test {
namespace {

using testing::id;

// Checks batch transitions by comparing nearly the whole queue state of a batch after them, not
// just its status. add_batch inserts pending rows directly with SQL, so the tests choose creation
// time, user and due time freely. state folds the columns of one batch into a single string, which
// also exposes a column that changed when it should have stayed.
class Batches : public testing::StoreTest {
 protected:
  // Values are pasted into the SQL, so they must not contain a quote. The body is the two bytes 1F
  // 8B, in step with gz_bytes 2; attempts is left to its default, which the tests see as 0.
  void add_batch(const text::Uuid& batch, std::string user, std::string created_at, std::int64_t due = 1000) {
    exec(
        "INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, "
        "raw_bytes, rows, next_attempt_at_ms) VALUES ('" +
        batch.to_string() + "', '" + key_.text + "', '" + user + "', '" + created_at +
        "', 0, 'pending', x'1f8b', 2, 10, 3, " + std::to_string(due) + ")");
  }
  // The order is status, attempts, last attempt, due time, error code, server status, confirmation
  // time, reject reason and reject path. A dash stands for NULL; without COALESCE one NULL would
  // make the whole string NULL.
  std::string state(const text::Uuid& batch) {
    return text1(
        "SELECT status || ' ' || attempts || ' ' || COALESCE(last_attempt_at_ms, '-') || ' ' || "
        "next_attempt_at_ms || ' ' || COALESCE(last_error_code, '-') || ' ' || COALESCE(server_status, '-') "
        "|| ' ' || COALESCE(confirmed_at_ms, '-') || ' ' || COALESCE(reject_reason, '-') || ' ' || "
        "COALESCE(reject_path, '-') FROM ingest_batches WHERE batch_id = '" +
        batch.to_string() + "'");
  }
};

TEST_F(Batches, OldestPendingOfTheUserByCreationThenId) {
  // Batches 3 and 2 share a creation time, so the smaller id has to win, and 3 goes in first so
  // that insertion order cannot give the right answer by chance. Batch 1 has the smallest id but
  // is later, and batch 9 is the oldest but belongs to another user.
  add_batch(id(3), "user-1", "2024-05-01T20:10:00.000Z");
  add_batch(id(2), "user-1", "2024-05-01T20:10:00.000Z");
  add_batch(id(1), "user-1", "2024-05-01T20:11:00.000Z");
  add_batch(id(9), "user-2", "2024-05-01T20:00:00.000Z");
  const auto oldest = ok([&](db::Connection& c) { return oldest_pending_batch(c, "user-1"); });
  ASSERT_TRUE(oldest.has_value());
  EXPECT_EQ(oldest->batch_id, id(2));
  EXPECT_EQ(oldest->body_gz, (std::vector<std::uint8_t>{0x1F, 0x8B}));
  EXPECT_EQ(oldest->next_attempt_at_ms, 1000);
  // A user without batches gets an empty answer, not an error.
  EXPECT_FALSE(ok([&](db::Connection& c) { return oldest_pending_batch(c, "user-3"); }).has_value());
}

TEST_F(Batches, TransitionsApplyOnlyWhilePending) {
  const text::Uuid a = id(1), b = id(2), r = id(3);
  for (const auto& batch : {a, b, r}) add_batch(batch, "user-1", "2024-05-01T20:10:00.000Z");
  const std::string as = a.to_string(), bs = b.to_string(), rs = r.to_string();
  ok([&](db::Connection& c) { return batch_attempt_started(c, as, 5000); });
  ok([&](db::Connection& c) { return batch_retry_later(c, as, 35000, "HTTP_500"); });
  // Starting the attempt set the count to 1 and the last attempt to 5000; the retry set the due
  // time to 35000 and the error code, and left the batch pending.
  EXPECT_EQ(state(a), "pending 1 5000 35000 HTTP_500 - - - -");
  ok([&](db::Connection& c) { return batch_attempt_started(c, as, 40000); });
  ok([&](db::Connection& c) { return batch_confirmed(c, as, "duplicate", 40100); });
  // The second start accounts for 2 and 40000. The due time keeps the 35000 of the earlier retry,
  // and the old error code is gone.
  EXPECT_EQ(state(a), "confirmed 2 40000 35000 - duplicate 40100 - -");
  // A late outcome cannot undo the confirmation.
  ok([&](db::Connection& c) { return batch_rejected(c, as, "X", "schema", std::nullopt); });
  ok([&](db::Connection& c) { return batch_attempt_started(c, as, 50000); });
  EXPECT_EQ(state(a), "confirmed 2 40000 35000 - duplicate 40100 - -");

  ok([&](db::Connection& c) { return batch_attempt_started(c, rs, 6000); });
  ok([&](db::Connection& c) {
    return batch_rejected(c, rs, "INGEST_SCHEMA", std::string_view("schema"), std::string_view("/gifts/0"));
  });
  // The due time is still the 1000 from add_batch, as a rejection does not move it.
  EXPECT_EQ(state(r), "rejected 1 6000 1000 INGEST_SCHEMA - - schema /gifts/0");

  EXPECT_EQ(ok([&](db::Connection& c) { return retry_all_now(c, "user-1", 7000); }), 1) << "only b is pending";
  // Being made due is not an attempt: the due time goes from 1000 to 7000 while the count stays 0
  // and the last attempt stays empty.
  EXPECT_EQ(state(b), "pending 0 - 7000 - - - - -");
  EXPECT_EQ(ok([&](db::Connection& c) { return retry_all_now(c, "user-2", 8000); }), 0);
}

TEST_F(Batches, SummariesReadTheQueueColumns) {
  add_batch(id(1), "user-1", "2024-05-01T20:10:00.000Z");
  // The negative size is there to show that the summary reads it as 0 instead of failing.
  exec("UPDATE ingest_batches SET gz_bytes = -4, attempts = 2, last_attempt_at_ms = 99, last_error_code = 'NETWORK'");
  const auto read = [&](db::Connection& c) -> std::expected<BatchSummary, Error> {
    auto st = c.prepare("SELECT " + std::string(kBatchSummaryColumns) + " FROM ingest_batches");
    if (!st || !st->step()) return std::unexpected(Error{Code::Storage, "select"});
    return read_batch_summary(*st);
  };
  const BatchSummary summary = ok(read);
  // The run of numbers 3, 0, 2, 1000, 99 is rows, the size raised from -4, attempts, due time and
  // last attempt.
  EXPECT_EQ(summary, (BatchSummary{id(1).to_string(), key_.text, "2024-05-01T20:10:00.000Z", false, "pending",
                                   std::nullopt, 3, 0, 2, 1000, 99, "NETWORK", std::nullopt, std::nullopt}));
  // This is 2^32, one more than an unsigned 32-bit count can hold. Unlike the negative size it is
  // refused, and the message ends with the column's name.
  exec("UPDATE ingest_batches SET rows = 4294967296");
  const auto out_of_range = write(read);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "sqlite: valor fuera de rango: rows");
}

}  // namespace
}  // namespace batches_test
}  // namespace qv::ingest_store
