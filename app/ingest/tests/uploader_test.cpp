// Tests of the batch uploader: the answer table, what an outcome writes, and the running task's
// pacing, due times, token refresh and pause on the virtual clock.
#include "ingest/services/uploader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.hpp"

namespace qv::app::ingest::testing {
namespace uploader_test {
namespace {

using ingest_core::UploadRetry;
using std::chrono::seconds;

// Checks the uploader at three levels: classify_reply() on plain values, record_outcome() against
// a real row, and run_uploader() as a live task. The task tests add batches, script replies or
// change the session, call start(), and then poll, because the task runs on other threads. Time
// moves only when a test advances the clock, so a test first waits until the task is asleep and
// only then advances. A post without a scripted reply is answered with 202, which is how most
// batches here end up confirmed.
PostReply reply(std::uint16_t status, std::string body = {}, std::optional<std::uint64_t> retry_after = std::nullopt) {
  return PostReply{status, retry_after, std::move(body)};
}

TEST(ClassifyReply, EveryAnswerOfTheBatchEndpoint) {
  struct Case {
    const char* name;
    std::expected<PostReply, std::string> result;
    UploadOutcome outcome;
  };
  const auto retry = [](std::string code, seconds delay) { return UploadRetry{std::move(code), delay}; };
  // A 202 confirms whatever its body holds, and only the status "duplicate" is carried over;
  // anything else reads as "queued". Among the 401 answers only AUTH_TOKEN_EXPIRED asks for a
  // refresh, the others pause. Retry-After is held between 30 s and an hour: 900 stays 900, 5
  // becomes 30 and 86400 becomes 3600. An error code in the body wins over the fallback such as
  // HTTP_500 or RATE_LIMITED.
  const Case cases[] = {
      {"202 queued", reply(202, R"({"status":"queued"})"), Confirmed{"queued"}},
      {"202 duplicate", reply(202, R"({"status":"duplicate","extra":1})"), Confirmed{"duplicate"}},
      {"202 another status", reply(202, R"({"status":"accepted"})"), Confirmed{"queued"}},
      {"202 empty body", reply(202), Confirmed{"queued"}},
      {"202 not JSON", reply(202, "ok!"), Confirmed{"queued"}},
      {"401 expired", reply(401, R"({"error":{"code":"AUTH_TOKEN_EXPIRED"}})"), TokenExpired{}},
      {"401 other", reply(401, R"({"error":{"code":"AUTH_TOKEN_INVALID"}})"), PausedForSession{"AUTH_TOKEN_INVALID"}},
      {"401 without body", reply(401), PausedForSession{"HTTP_401"}},
      {"403 forbidden", reply(403, R"({"error":{"code":"AUTH_FORBIDDEN"}})"), PausedForSession{"AUTH_FORBIDDEN"}},
      {"403 other", reply(403, R"({"error":{"code":"INGEST_DISABLED"}})"), retry("INGEST_DISABLED", seconds(30))},
      {"413", reply(413), Rejected{"HTTP_413", "too_large", std::nullopt}},
      {"422 with details",
       reply(422, R"({"error":{"code":"INGEST_SCHEMA","details":{"reason":"range","path":"/gifts/3/count"}}})"),
       Rejected{"INGEST_SCHEMA", "range", "/gifts/3/count"}},
      {"422 without details", reply(422, R"({"error":{"code":"INGEST_SCHEMA"}})"),
       Rejected{"INGEST_SCHEMA", "schema", std::nullopt}},
      {"429 Retry-After 900", reply(429, "", 900), retry("RATE_LIMITED", seconds(900))},
      {"429 Retry-After 5", reply(429, R"({"error":{"code":"SLOW_DOWN"}})", 5), retry("SLOW_DOWN", seconds(30))},
      {"429 Retry-After beyond an hour", reply(429, "", 86'400), retry("RATE_LIMITED", seconds(3'600))},
      {"500 without body", reply(500), retry("HTTP_500", seconds(30))},
      {"200", reply(200, R"({"status":"queued"})"), retry("HTTP_200", seconds(30))},
      {"network", std::unexpected(std::string("refused")), retry("NETWORK", seconds(30))},
  };
  // First failure with no jitter, so the retry delays in the table are the plain 30 s unless
  // Retry-After asks for more.
  for (const Case& c : cases) EXPECT_EQ(classify_reply(c.result, 1, 0.0), c.outcome) << c.name;

  const auto later = std::get<UploadRetry>(classify_reply(reply(500), 3, 1.0));
  EXPECT_EQ(later.delay, seconds(144)) << "the third failure waits 120 s, stretched by 20 %";
  // A jitter of -1.0 takes off 20 %: 30 s * 0.8 = 24 s. The final delay may thus be below the 30 s
  // seen in the table.
  const auto spread = std::get<UploadRetry>(classify_reply(reply(429, "", 5), 1, -1.0));
  EXPECT_EQ(spread.delay, seconds(24));
}

class Uploader : public IngestFixture {
 protected:
  std::string row(const std::string& batch_id) {
    // Packs a batch into one line: status, attempts, error code, due time in ms after kT0, reject
    // reason, reject path, server status. In SQL, joining NULL to text gives NULL, so each column
    // that may be NULL has its own "-". The subtraction needs its parentheses because || binds
    // tighter than minus in SQLite.
    return one("SELECT status || ' ' || attempts || ' ' || COALESCE(last_error_code, '-') || ' ' || "
               "(next_attempt_at_ms - " +
               std::to_string(kT0) + ") || ' ' || COALESCE(reject_reason, '-') || ' ' || COALESCE(reject_path, '-') "
               "|| ' ' || COALESCE(server_status, '-') FROM ingest_batches WHERE batch_id = '" + batch_id + "'");
  }
  // Stands for a batch already read from the table. The id must be a canonical UUID, as the parse
  // result is used unchecked, and must match a row for the outcome to land on.
  ingest_store::PendingBatch pending(const std::string& batch_id) {
    return ingest_store::PendingBatch{*text::Uuid::parse_canonical(batch_id), {0x1f, 0x8b}, 0, kT0};
  }
  // Goes through the service's own spawn, so the fixture holds the handle and ends the endless
  // task after the test.
  void start() { service_->spawn(run_uploader(service_), "uploader"); }
};

const std::string kB1 = "01900000-0000-7000-8000-000000000b01";

TEST_F(Uploader, EachOutcomeIsWrittenToItsBatch) {
  struct Case {
    UploadOutcome outcome;
    const char* row;
  };
  // The clock stands at kT0, so a 36 s retry shows as 36000, while an expired token or a pause
  // leaves the batch due at once with 0. Each outcome counts as one attempt.
  const Case cases[] = {
      {Confirmed{"duplicate"}, "confirmed 1 - 0 - - duplicate"},
      {UploadRetry{"HTTP_500", seconds(36)}, "pending 1 HTTP_500 36000 - - -"},
      {TokenExpired{}, "pending 1 AUTH_TOKEN_EXPIRED 0 - - -"},
      {PausedForSession{"AUTH_FORBIDDEN"}, "pending 1 AUTH_FORBIDDEN 0 - - -"},
      {Rejected{"INGEST_SCHEMA", "range", "/gifts/0"}, "rejected 1 INGEST_SCHEMA 0 range /gifts/0 -"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM ingest_batches");
    add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0);
    // Cleared for each case, so that the check below sees this outcome's effect and not a flag
    // left by the one before.
    signals().paused_for_session = false;
    run(record_outcome(*service_, pending(kB1), 1, c.outcome));
    EXPECT_EQ(row(kB1), c.row);
    EXPECT_EQ(signals().paused_for_session.load(), std::holds_alternative<PausedForSession>(c.outcome)) << c.row;
    // Taking the wake also uses it up, so each case has to raise its own.
    EXPECT_TRUE(select_try(signals().status_wake).has_value());
  }
  EXPECT_EQ(capture_.count("ingest.batch.confirmed"), 1u);
  EXPECT_EQ(capture_.count("ingest.batch.rejected"), 1u);
  // The three are the retry, the expired token and the pause; all of them leave the batch pending.
  EXPECT_EQ(capture_.count("ingest.upload.failed"), 3u);

  // The row is still the rejected one from the last case, so a late confirmation must change
  // neither its status nor its attempts.
  run(record_outcome(*service_, pending(kB1), 2, Confirmed{"queued"}));
  EXPECT_EQ(row(kB1), "rejected 1 INGEST_SCHEMA 0 range /gifts/0 -") << "a batch that is no longer pending stays";
}

TEST_F(Uploader, SevenDueBatchesGoOutSixAtOnceAndTheSeventhTenSecondsLater) {
  for (int n = 1; n <= 7; ++n) {
    add_batch("01900000-0000-7000-8000-00000000000" + std::to_string(n), "2026-01-01T00:00:0" + std::to_string(n) + ".000Z",
              kT0);
  }
  start();
  // Six posts alone are not enough: the task must also be asleep, or advancing the clock could
  // come before its deadline is set and the wait would start from the later time.
  ASSERT_TRUE(eventually([&] { return transport_->posts().size() == 6 && clock_.sleepers() == 1; }));
  EXPECT_EQ(*clock_.next_deadline_ms(), clock_.mono_ms() + 10'000);
  clock_.advance(10'000);
  ASSERT_TRUE(eventually([&] { return transport_->posts().size() == 7; }));
  const std::vector<Post> posts = transport_->posts();
  EXPECT_EQ(posts[5].at_ms, kT0);
  EXPECT_EQ(posts[6].at_ms, kT0 + 10'000);
  EXPECT_EQ(posts[0].token, "tok-1");
  // A post is recorded before its outcome is written, so the rows are polled separately.
  ASSERT_TRUE(eventually([&] { return one("SELECT COUNT(*) FROM ingest_batches WHERE status = 'confirmed'") == "7"; }));
  // Had the oldest batch been the one held back, its attempt would be 10 s later than the others
  // and it would not sort first.
  EXPECT_EQ(column("SELECT batch_id FROM ingest_batches ORDER BY last_attempt_at_ms, created_at").front(),
            "01900000-0000-7000-8000-000000000001") << "oldest first";
}

TEST_F(Uploader, ABatchDueLaterIsWaitedForAndAWakeEndsTheWait) {
  add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0 + 90'000);
  start();
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() == 1; }));
  EXPECT_EQ(*clock_.next_deadline_ms(), clock_.mono_ms() + 90'000);
  EXPECT_TRUE(transport_->posts().empty());
  clock_.advance(90'000);
  ASSERT_TRUE(eventually([&] { return transport_->posts().size() == 1; }));

  // Already due, as the clock now stands at kT0 + 90'000. The row is inserted by plain SQL, which
  // tells the uploader nothing, hence the explicit wake below.
  add_batch("01900000-0000-7000-8000-000000000b02", "2026-01-01T00:05:00.000Z", kT0 + 90'000);
  ASSERT_TRUE(eventually([&] { return row(kB1).starts_with("confirmed"); }));
  signals().upload_wake.notify();
  ASSERT_TRUE(eventually([&] { return transport_->posts().size() == 2; }));
}

TEST_F(Uploader, AnExpiredTokenIsRefreshedOnceAndTheBatchPostedAgain) {
  add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0);
  transport_->answer(reply(401, R"({"error":{"code":"AUTH_TOKEN_EXPIRED"}})"));
  start();
  ASSERT_TRUE(eventually([&] { return row(kB1).starts_with("confirmed"); }));
  // Both posts count as attempts, and the error code of the first is gone once the batch is
  // confirmed. The clock is never advanced, so the second post follows without a wait.
  EXPECT_EQ(row(kB1), "confirmed 2 - 0 - - queued");
  const std::vector<Post> posts = transport_->posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].token, "tok-1");
  EXPECT_EQ(posts[1].token, "tok-2");
  EXPECT_EQ(session_->refreshes(), 1);
}

TEST_F(Uploader, ExpiredTwicePausesUntilTheNextSignInAndWakesDoNotPost) {
  add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0);
  transport_->answer(reply(401, R"({"error":{"code":"AUTH_TOKEN_EXPIRED"}})"));
  transport_->answer(reply(401, R"({"error":{"code":"AUTH_TOKEN_EXPIRED"}})"));
  start();
  ASSERT_TRUE(eventually([&] { return signals().paused_for_session.load(); }));
  EXPECT_EQ(row(kB1), "pending 2 AUTH_TOKEN_EXPIRED 0 - - -");

  signals().upload_wake.notify();
  std::this_thread::yield();
  // Finding the wake proves the task left it alone. It also removes it, so the post further down
  // can only come from the new sign-in.
  EXPECT_TRUE(select_try(signals().upload_wake).has_value()) << "a paused uploader does not take wakes";
  EXPECT_EQ(transport_->posts().size(), 2u);

  // The published state equals the earlier one; publishing it again is enough to end the pause.
  session_->publish(signed_in());
  ASSERT_TRUE(eventually([&] { return row(kB1).starts_with("confirmed"); }));
  EXPECT_FALSE(signals().paused_for_session.load());
  EXPECT_EQ(capture_.count("ingest.upload.resumed"), 1u);
  EXPECT_EQ(transport_->posts().size(), 3u);
}

TEST_F(Uploader, WithoutATokenTheAttemptCountsAsANetworkFailureAndNothingIsPosted) {
  add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0);
  session_->set_tokens(std::nullopt, std::nullopt);
  start();
  ASSERT_TRUE(eventually([&] { return row(kB1).starts_with("pending 1"); }));
  // Only the start of the row is compared, which leaves the retry's due time out of this test.
  EXPECT_TRUE(row(kB1).starts_with("pending 1 NETWORK ")) << row(kB1);
  EXPECT_TRUE(transport_->posts().empty());
}

TEST_F(Uploader, SignedOutNothingIsReadUntilTheUserSignsIn) {
  add_batch(kB1, "2026-01-01T00:00:00.000Z", kT0);
  // Published before start(), so the task's first look at the session finds no user.
  session_->publish(auth::SessionState::logged_out());
  start();
  signals().upload_wake.notify();
  std::this_thread::yield();
  EXPECT_TRUE(transport_->posts().empty());
  session_->publish(signed_in());
  ASSERT_TRUE(eventually([&] { return transport_->posts().size() == 1; }));
}

}  // namespace
}  // namespace uploader_test
}  // namespace qv::app::ingest::testing
