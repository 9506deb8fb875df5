// tests/purge_test.cpp - purging: confirmed and rejected batches a week on (exactly a week is kept), their rows
// and minutes, finished lives, and what a pending batch keeps.
#include "qv/ingest_store/purge.hpp"

#include <gtest/gtest.h>

#include "qv/ingest_store/batches.hpp"
#include "qv/ingest_store/rows.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "qv/log/capture_sink.hpp"
#include "support.hpp"

namespace qv::ingest_store {
namespace purge_test {
namespace {

using testing::at;
using testing::id;
using testing::user;

// The retention period, 604,800,000 ms. Tests purge at exactly this age, when the batch stays, and
// one millisecond later, when it goes.
constexpr std::int64_t kWeekMs = 7LL * 24 * 60 * 60 * 1000;

class Purge : public testing::StoreTest {
 protected:
  // Records a comment of 501 at `minute` and final-seals the live at 20:30: one batch.
  text::Uuid recorded_and_sealed(const LiveKey& live) {
    ok([&](Recording& c) { return upsert_viewer(c, live.text, user("501"), testing::kCloud); });
    ok([&](Recording& c) { return record_comment(c, live, sessions_, "501", at(1), "hola"); });
    // The session id comes from the low four bits of the live id's last byte, so two lives in one
    // test get different sessions: live 0xAA gets 0xBA and live 0xAB gets 0xBB.
    add_session(live.id, id(0xB0 + (live.id.bytes()[15] & 0x0F)), id(0xC1), testing::at_text(0));
    ok([&](Recording& c) { return next_row_context(c, live, sessions_, at(2)); });
    // The end has to be stored before seal_final runs, since a final seal of a live that is still
    // open produces no batch.
    ok([&](db::Connection& c) { return end_live(c, "user_stop", live, at(30)); });
    const auto sealed = ok([&](db::Connection& c) { return seal_final(c, context(at(30)), live.id); });
    EXPECT_EQ(sealed.size(), 1U);
    // The size check above does not stop the helper, so an empty result returns a default id
    // instead of indexing into nothing.
    return sealed.empty() ? text::Uuid() : sealed[0].batch_id;
  }
  PurgeReport purge(std::int64_t now_ms) {
    return ok([&](db::Connection& c) { return purge_expired(c, now_ms); });
  }
  std::int64_t count(std::string_view table) { return int1("SELECT COUNT(*) FROM " + std::string(table)); }
};

TEST_F(Purge, ConfirmedBatchesGoAWeekAfterConfirmationWithEverythingOfTheirLive) {
  const text::Uuid batch = recorded_and_sealed(key_);
  const std::int64_t confirmed_at = at(31);
  ok([&](db::Connection& c) { return batch_confirmed(c, batch.to_string(), "queued", confirmed_at); });

  EXPECT_EQ(purge(confirmed_at + kWeekMs), PurgeReport{}) << "exactly a week later it is kept";
  EXPECT_EQ(count("ingest_batches"), 1);
  log::ScopedCapture logs;
  // The first two numbers of the report tell confirmed from rejected batches: this purge gives 1,
  // 0 and the rejected case below gives 0, 1.
  EXPECT_EQ(purge(confirmed_at + kWeekMs + 1), (PurgeReport{1, 0, 1, 1}));
  // Viewers and session marks belong to the live rather than to a batch. They go too because the
  // live is finished and its only batch has been purged.
  for (std::string_view table :
       {"ingest_batches", "ingest_rows", "ingest_minutes", "ingest_lives", "ingest_viewers", "ingest_session_marks"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  ASSERT_EQ(logs.count("ingest.purge.done"), 1U);
  EXPECT_EQ(logs.sink().events_with_key("ingest.purge.done")[0].field("batches"), log::FieldValue(std::uint64_t{1}));
  EXPECT_EQ(purge(confirmed_at + 2 * kWeekMs), PurgeReport{});
  EXPECT_EQ(logs.count("ingest.purge.done"), 1U) << "nothing deleted, nothing logged";
}

TEST_F(Purge, RejectedBatchesGoAWeekAfterTheirRejection) {
  const text::Uuid batch = recorded_and_sealed(key_);
  const std::int64_t rejected_at = at(32);
  // batch_rejected takes no time of its own, so the week is counted from the start of the attempt
  // that ended in the rejection. Without this call there would be no instant to measure from.
  ok([&](db::Connection& c) { return batch_attempt_started(c, batch.to_string(), rejected_at); });
  ok([&](db::Connection& c) {
    return batch_rejected(c, batch.to_string(), "INGEST_SCHEMA", std::string_view("schema"), std::nullopt);
  });
  EXPECT_EQ(purge(rejected_at + kWeekMs), PurgeReport{});
  EXPECT_EQ(purge(rejected_at + kWeekMs + 1), (PurgeReport{0, 1, 1, 1}));
  EXPECT_EQ(count("ingest_lives"), 0) << "the live of a rejected batch no longer stays forever";
  EXPECT_EQ(count("ingest_viewers"), 0);
}

TEST_F(Purge, PendingBatchesAndOpenLivesStay) {
  const text::Uuid confirmed = recorded_and_sealed(key_);
  const LiveKey other(id(0xAB));
  open(other.id);
  recorded_and_sealed(other);  // left pending
  // The third live has a viewer but no end and no batch. With the confirmed live and the pending
  // one, the test covers one live that may go and two that must stay for different reasons.
  const LiveKey open_live_key(id(0xAC));
  open(open_live_key.id);
  ok([&](Recording& c) { return upsert_viewer(c, open_live_key.text, user("700"), testing::kCloud); });
  ok([&](db::Connection& c) { return batch_confirmed(c, confirmed.to_string(), "queued", at(31)); });

  // Two weeks have passed for all three lives, yet only the confirmed one goes: age alone deletes
  // neither a pending batch nor a live that is still open.
  EXPECT_EQ(purge(at(31) + 2 * kWeekMs), (PurgeReport{1, 0, 1, 1}));
  EXPECT_EQ(texts("SELECT live_id FROM ingest_lives ORDER BY live_id"),
            (std::vector<std::string>{other.text, open_live_key.text}));
  EXPECT_EQ(count("ingest_batches"), 1);
  EXPECT_EQ(texts("SELECT DISTINCT live_id FROM ingest_viewers ORDER BY live_id"),
            (std::vector<std::string>{other.text, open_live_key.text}));
  // The open live never had a session added, so the only mark left is that of the live with the
  // pending batch.
  EXPECT_EQ(texts("SELECT DISTINCT live_id FROM ingest_session_marks"), std::vector<std::string>{other.text});
}

}  // namespace
}  // namespace purge_test
}  // namespace qv::ingest_store
