// tests/seal_test.cpp - sealing: the document a small live becomes, the minute cutoff, rows held back by open
// streaks, session marks, final seals, split seals and a seal that fails.
#include "qv/ingest_store/seal.hpp"

#include <gtest/gtest.h>

#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/minutes.hpp"
#include "qv/ingest_store/rows.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "support.hpp"

namespace qv::ingest_store {
namespace seal_test {
namespace {

using testing::at;
using testing::at_text;
using testing::id;
using testing::streak_frame;
using testing::user;

class Seal : public testing::StoreTest {
 protected:
  // Runs one non-final seal of the default live. The live is loaded anew each time, inside the
  // same write, so that every seal starts from what earlier seals and end_live have stored.
  std::vector<SealedBatch> seal(std::int64_t now_ms) {
    return ok([&](db::Connection& c) -> std::expected<std::vector<SealedBatch>, Error> {
      auto live = load_live(c, key_.text);
      if (!live) return std::unexpected(live.error());
      return seal_live_batch(c, context(now_ms), *live, false);
    });
  }
  // Ends the live and seals it in two separate writes, in this order, because seal_final does
  // nothing while the live has no end.
  std::vector<SealedBatch> end_and_seal_final(std::int64_t end_ms, std::int64_t now_ms) {
    ok([&](db::Connection& c) { return end_live(c, "user_stop", key_, end_ms); });
    return ok([&](db::Connection& c) { return seal_final(c, context(now_ms), live_); });
  }
  void viewer(const std::string& viewer_id) {
    ok([&](Recording& c) { return upsert_viewer(c, key_.text, user(viewer_id), testing::kCloud); });
  }
  void comment(const std::string& viewer_id, std::int64_t t, std::string text = "hola") {
    viewer(viewer_id);
    ok([&](Recording& c) { return record_comment(c, key_, sessions_, viewer_id, t, text); });
  }
  // Uses t both as the time of the gift and as the time its streak was last seen. Tests that need
  // the two to differ call record_gift directly.
  void gift(const std::string& viewer_id, const tiktok_decoder::LiveGift& g, std::int64_t t) {
    viewer(viewer_id);
    ok([&](Recording& c) { return record_gift(c, key_, sessions_, viewer_id, g, t, t, testing::kCloud); });
  }
  // bump_minute expects the start of a minute, so t is first cut down to it: a like at 20:01:40
  // counts in 20:01:00.
  void like(std::int64_t t, std::int64_t count) {
    ok([&](Recording& c) { return bump_minute(c, key_.text, minute_text(t), MinuteColumn::Likes, count); });
  }
};

TEST_F(Seal, SmallLiveBecomesThisFinalDocument) {
  add_session(live_, id(0xB1), id(0xC1), at_text(0, 30));
  gift("501", streak_frame("9001", 3, 3, false, 1), at(1, 5));
  // The second frame brings 7 more gifts, for a total of 10, and closes the streak. It updates the
  // first row instead of adding one: the document has a single gift with seq 1, count 10 and the
  // time of the first frame, 20:01:05.
  gift("501", streak_frame("9001", 7, 10, true, 1), at(1, 8));
  comment("502", at(1, 30), "hola\n\"todos\"");
  viewer("502");
  ok([&](Recording& c) {
    return record_interaction(c, key_, sessions_, "502", at(2, 20), InteractionType::Subscribe, 3);
  });
  ok([&](Recording& c) { return set_minute_viewers(c, key_.text, at_text(1), 120); });
  // The likes, the viewer count, the gifts and the comment all fall in 20:01, which gives one
  // minute. The subscription at 20:02:20 counts in no minute, so there is no entry for 20:02.
  like(at(1, 40), 15);

  const auto sealed = end_and_seal_final(at(15, 30, 250), at(16));
  ASSERT_EQ(sealed.size(), 1U);
  EXPECT_EQ(sealed[0].batch_id, id(0x1000));
  EXPECT_EQ(sealed[0].live_id, live_);
  EXPECT_TRUE(sealed[0].final);
  EXPECT_EQ(sealed[0].rows, 3U + 1U + 1U) << "gift, comment, subscription, one minute, one session";
  const auto docs = batch_documents();
  ASSERT_EQ(docs.size(), 1U);
  const std::string s = "01900000-0000-7000-8000-0000000000b1";
  const std::string g = "01900000-0000-7000-8000-0000000000c1";
  // The whole text is compared, so key order, null fields and escaping are part of the check. The
  // session never got an end of its own and takes the live's, 20:15:30.250.
  EXPECT_EQ(docs[0].dump(),
            R"({"schema_version":"ingest/v1","batch_id":"01900000-0000-7000-8000-000000001000",)"
            R"("created_at":"2024-05-01T20:16:00.000Z","agent_version":"0.1.44153","final":true,)"
            R"("live":{"live_id":"01900000-0000-7000-8000-0000000000aa","room_id":"7360000000000000001",)"
            R"("unique_id":"rosa.fan","observer":false,"started_at":"2024-05-01T20:00:00.000Z",)"
            R"("ended_at":"2024-05-01T20:15:30.250Z","end_reason":"user_stop"},)"
            R"("game_sessions":[{"game_session_id":")" +
                s + R"(","game_id":")" + g +
                R"(","platform":"roblox","started_at":"2024-05-01T20:00:30.000Z",)"
                R"("ended_at":"2024-05-01T20:15:30.250Z"}],)"
                R"("viewers":[{"viewer_id":"501","unique_id":"handle_501","nickname":"Nick",)"
                R"("avatar_url":"https://cdn.example/501.webp"},{"viewer_id":"502","unique_id":"handle_502",)"
                R"("nickname":"Nick","avatar_url":"https://cdn.example/502.webp"}],)"
                R"("gifts":[{"seq":1,"ts":"2024-05-01T20:01:05.000Z","viewer_id":"501","game_id":")" +
                g + R"(","game_session_id":")" + s +
                R"(","gift_id":"5655","gift_name":"Rose","gift_image_url":null,"count":10,"diamonds_unit":1,)"
                R"("diamonds_total":10,"streak_id":"9001"}],)"
                R"("comments":[{"seq":2,"ts":"2024-05-01T20:01:30.000Z","viewer_id":"502","game_id":")" +
                g + R"(","game_session_id":")" + s +
                R"(","text":"hola\n\"todos\""}],)"
                R"("interactions":[{"seq":3,"ts":"2024-05-01T20:02:20.000Z","viewer_id":"502","game_id":")" +
                g + R"(","game_session_id":")" + s +
                R"(","type":"subscribe","sub_months":3}],)"
                R"("minutes":[{"minute_ts":"2024-05-01T20:01:00.000Z","viewers":120,"likes":15,"joins":0,)"
                R"("comments":1,"gifts":10,"diamonds":10}]})");
  // A new batch is pending with no attempts, and its next attempt is due at the moment of the
  // seal, so it can be sent at once. The rows column holds 5 because the minute and the session
  // count too, while viewers do not.
  EXPECT_EQ(
      text1("SELECT batch_id || ' ' || live_id || ' ' || user_id || ' ' || final || ' ' || status || ' ' || "
            "rows || ' ' || attempts || ' ' || next_attempt_at_ms || ' ' || (gz_bytes = length(body_gz)) "
            "FROM ingest_batches"),
      id(0x1000).to_string() + " " + live_.to_string() + " user-1 1 pending 5 0 " + std::to_string(at(16)) + " 1");
  // raw_bytes is the size of the JSON before compression; gz_bytes, checked above, is the size of
  // the stored body.
  EXPECT_EQ(int1("SELECT raw_bytes FROM ingest_batches"), static_cast<std::int64_t>(docs[0].dump().size()));
  EXPECT_EQ(texts("SELECT DISTINCT batch_id FROM ingest_rows"), std::vector<std::string>{id(0x1000).to_string()});
  EXPECT_EQ(texts("SELECT DISTINCT batch_id FROM ingest_minutes"), std::vector<std::string>{id(0x1000).to_string()});
  // The two flags are printed side by side: 11 means that the session was sent and that it was
  // sent with its end, so it need not go out again.
  EXPECT_EQ(text1("SELECT sent || sent_ended || ' ' || ended_at FROM ingest_session_marks"),
            "11 " + at_text(15, 30, 250))
      << "the live's end is stored in the mark";
  EXPECT_EQ(int1("SELECT final_sealed FROM ingest_lives"), 1);
}

TEST_F(Seal, AMinuteIsSealedOneFullMinuteAfterItBegan) {
  like(at(1), 3);
  // The minute 20:01 is still running at 20:01:59.999 and may change, so it is held back and no
  // batch is written. At 20:02:00.000 it is complete and goes out.
  EXPECT_TRUE(seal(at(1, 59, 999)).empty());
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_batches"), 0);
  const auto sealed = seal(at(2));
  ASSERT_EQ(sealed.size(), 1U);
  EXPECT_FALSE(sealed[0].final);
  const auto docs = batch_documents();
  ASSERT_EQ(docs[0]["minutes"].size(), 1U);
  EXPECT_EQ(docs[0]["minutes"][0]["minute_ts"], at_text(1));
  EXPECT_TRUE(docs[0]["live"]["ended_at"].is_null());
  like(at(1, 30), 4);  // after the seal: dropped
  EXPECT_EQ(int1("SELECT likes FROM ingest_minutes"), 3);
  EXPECT_TRUE(seal(at(5)).empty()) << "nothing new, no new or ended session: no batch";
}

TEST_F(Seal, AnOpenStreakHoldsBackItsRowAndMinuteOnly) {
  gift("501", streak_frame("1", 2, 2), at(1));
  comment("502", at(1, 30));
  comment("502", at(3));
  // The streak has been quiet for nine minutes, yet it stays open: seal_live_batch does not close
  // idle streaks. That is done by the scheduled run, seal_open_lives, before it seals.
  seal(at(10));
  const auto docs = batch_documents();
  ASSERT_EQ(docs.size(), 1U);
  EXPECT_TRUE(docs[0]["gifts"].empty());
  // The comment at 20:01:30 goes out although its minute, 20:01, is held back by the streak. Rows
  // and minutes are chosen separately, and a gap in seq is allowed: 2 is sent while 1 still waits.
  ASSERT_EQ(docs[0]["comments"].size(), 2U);
  EXPECT_EQ(docs[0]["comments"][0]["seq"], 2);
  ASSERT_EQ(docs[0]["minutes"].size(), 1U);
  EXPECT_EQ(docs[0]["minutes"][0]["minute_ts"], at_text(3));
  EXPECT_EQ(texts("SELECT seq FROM ingest_rows WHERE batch_id IS NULL"), std::vector<std::string>{"1"});
  ASSERT_EQ(docs[0]["viewers"].size(), 1U) << "only viewers of the sealed rows";
  EXPECT_EQ(docs[0]["viewers"][0]["viewer_id"], "502");
}

TEST_F(Seal, SessionsGoOutWhenNewWithTheirRowsAndWhenTheirEndIsKnown) {
  const text::Uuid before = id(0xB0), running = id(0xB1), ended = id(0xB2);
  // This session lies wholly before the live, from 19:59:00 to 19:59:30. In the document its start
  // is raised to 20:00:00, and its end, then earlier than the start, is raised to the same
  // instant.
  add_session(live_, before, id(0xC0), "2024-05-01T19:59:00.000Z", "2024-05-01T19:59:30.000Z");
  add_session(live_, running, id(0xC1), at_text(1));
  comment("501", at(2));
  EXPECT_EQ(seal(at(4)).size(), 1U);
  {
    const auto docs = batch_documents();
    ASSERT_EQ(docs.back()["game_sessions"].size(), 2U);
    EXPECT_EQ(docs.back()["game_sessions"][0]["started_at"], at_text(0)) << "never before the live";
    EXPECT_EQ(docs.back()["game_sessions"][0]["ended_at"], at_text(0)) << "an end before the start is the start";
  }
  EXPECT_TRUE(seal(at(5)).empty()) << "a running session with no new row is not sent again";
  comment("501", at(6));
  EXPECT_EQ(seal(at(8)).size(), 1U);
  EXPECT_EQ(batch_documents().back()["game_sessions"].size(), 1U) << "sent again with its new row";
  // No row was recorded since the last seal, so the new session is the only reason for a batch. It
  // is sent with its end and is not due again at 20:11.
  add_session(live_, ended, id(0xC2), at_text(8), at_text(9));
  EXPECT_EQ(seal(at(10)).size(), 1U);
  {
    const auto docs = batch_documents();
    ASSERT_EQ(docs.back()["game_sessions"].size(), 1U);
    EXPECT_EQ(docs.back()["game_sessions"][0]["game_session_id"], ended.to_string());
    EXPECT_TRUE(docs.back()["comments"].empty());
  }
  EXPECT_TRUE(seal(at(11)).empty());
  // Two of the three sessions have already gone out with an end. The running one went out twice
  // without one, so the final seal sends it once more with the live's end, 20:20.
  end_and_seal_final(at(20), at(21));
  const auto docs = batch_documents();
  ASSERT_EQ(docs.back()["game_sessions"].size(), 1U) << "only the running one still lacks its end";
  EXPECT_EQ(docs.back()["game_sessions"][0]["game_session_id"], running.to_string());
  EXPECT_EQ(docs.back()["game_sessions"][0]["ended_at"], at_text(20));
}

TEST_F(Seal, FinalSealOfANearlyEmptyLiveStillSendsOneDocumentOnce) {
  // A non-final seal with nothing new writes no batch, but a final one must, since its document is
  // what carries the end of the live. The second call finds the live already final-sealed and
  // returns an empty list.
  const auto sealed = end_and_seal_final(at(3), at(4));
  ASSERT_EQ(sealed.size(), 1U);
  const auto docs = batch_documents();
  EXPECT_TRUE(docs[0]["final"].get<bool>());
  EXPECT_EQ(docs[0]["live"]["ended_at"], at_text(3));
  EXPECT_EQ(docs[0]["live"]["end_reason"], "user_stop");
  for (const char* section : {"game_sessions", "viewers", "gifts", "comments", "interactions", "minutes"}) {
    EXPECT_TRUE(docs[0][section].empty()) << section;
  }
  EXPECT_TRUE(ok([&](db::Connection& c) { return seal_final(c, context(at(5)), live_); }).empty());
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_batches"), 1);
}

TEST_F(Seal, FinalSealOfAnOpenOrUnknownLiveWritesNothing) {
  gift("501", streak_frame("1", 2, 2), at(1));
  // A live without an end and an unknown id both give success with no batches, not an error.
  // Callers that need to know whether something was sealed must look at the list.
  EXPECT_TRUE(ok([&](db::Connection& c) { return seal_final(c, context(at(5)), live_); }).empty());
  EXPECT_TRUE(ok([&](db::Connection& c) { return seal_final(c, context(at(5)), id(0xEE)); }).empty());
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_batches"), 0);
  EXPECT_EQ(int1("SELECT streak_open FROM ingest_rows"), 1) << "the streak was not closed";
}

TEST_F(Seal, FinalSealClosesStreaksAndMaySplitIntoSeveralBatches) {
  gift("501", streak_frame("1", 2, 2), at(1));
  for (int i = 0; i < 40; ++i) comment("502", at(2, i), "comentario número " + std::to_string(i));
  ok([&](db::Connection& c) { return end_live(c, "live_ended", key_, at(5)); });
  SealContext small = context(at(6));
  // Far too little for 41 rows in one document, so the seal has to split. The open streak is
  // closed first, since a final seal may leave no row behind.
  small.limits.max_raw_bytes = 1500;
  const auto sealed = ok([&](db::Connection& c) { return seal_final(c, small, live_); });
  ASSERT_GT(sealed.size(), 2U);
  // Only the last batch of the split may be final. The parts share one created_at, so that time
  // cannot be used to order them.
  for (std::size_t i = 0; i < sealed.size(); ++i) EXPECT_EQ(sealed[i].final, i + 1 == sealed.size());
  EXPECT_EQ(int1("SELECT COUNT(DISTINCT created_at) FROM ingest_batches"), 1);
  EXPECT_EQ(int1("SELECT SUM(final) FROM ingest_batches"), 1);
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_rows WHERE batch_id IS NULL"), 0);
  // The join counts only rows whose batch really exists. With one gift and 40 comments it must
  // give 41, and the documents must hold 41 too, so the split neither loses nor repeats a row.
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_rows r JOIN ingest_batches b ON b.batch_id = r.batch_id"), 41);
  const auto docs = batch_documents();
  std::size_t rows = 0;
  for (const auto& doc : docs) rows += doc["gifts"].size() + doc["comments"].size();
  EXPECT_EQ(rows, 41U);
  EXPECT_EQ(docs.back()["live"]["end_reason"], "live_ended");
  // The end of the live is given only in the last document; the earlier parts still describe it as
  // running.
  EXPECT_TRUE(docs.front()["live"]["end_reason"].is_null());
}

TEST_F(Seal, AFailedSealLeavesNoBatchAndEverythingUnsealed) {
  comment("501", at(1), std::string(300, 'x'));
  ok([&](db::Connection& c) { return end_live(c, "user_stop", key_, at(2)); });
  SealContext tiny = context(at(3));
  // Splitting works by spreading rows over several documents, so it cannot help when one comment
  // of 300 characters alone exceeds 100 bytes. The seal then fails with a Batch error.
  tiny.limits.max_raw_bytes = 100;  // a single row over the limit cannot be split
  const auto failed = write([&](db::Connection& c) { return seal_final(c, tiny, live_); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, Code::Batch);
  EXPECT_EQ(failed.error().message(), "lote: el lote no se puede partir");
  // The failed write is rolled back as a whole: no batch, the row still unsealed and the live not
  // marked as final-sealed, so a final seal can be tried again with a larger limit.
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_batches"), 0);
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_rows WHERE batch_id IS NULL"), 1);
  EXPECT_EQ(int1("SELECT final_sealed FROM ingest_lives"), 0);
}

TEST_F(Seal, StoredValuesOutsideTheirBoundsAreCappedAndBadTimesFail) {
  comment("501", at(1));
  // The stored value is 8 above 9007199254740991, the largest integer a double holds exactly along
  // with all smaller ones. The document gets that limit, so readers that parse JSON numbers as
  // doubles lose no precision.
  exec("UPDATE ingest_rows SET seq = 9007199254740999");
  exec("INSERT INTO ingest_minutes (live_id, minute_ts, likes, diamonds) VALUES ('" + key_.text + "', '" + at_text(2) +
       "', 5000000000, 9007199254740999)");
  ok([&](db::Connection& c) { return end_live(c, "user_stop", key_, at(3)); });
  ok([&](db::Connection& c) { return seal_final(c, context(at(4)), live_); });
  const auto doc = batch_documents().at(0);
  EXPECT_EQ(doc["comments"][0]["seq"], 9007199254740991);
  // Entry 0 is the minute 20:01, which the comment created; entry 1 is the one inserted above. Its
  // likes are capped at the 32-bit maximum, 5000000000 becoming 2147483647, while diamonds have
  // the larger limit also used for seq.
  const auto& minute = doc["minutes"][1];
  EXPECT_EQ(minute["likes"], 2147483647);
  EXPECT_EQ(minute["diamonds"], 9007199254740991);

  const LiveKey broken(id(0xBB));
  open(broken.id);
  exec("UPDATE ingest_lives SET started_at = 'yesterday' WHERE live_id = '" + broken.text + "'");
  // A number out of range is capped, but a time that cannot be read has no sensible substitute.
  // Loading the live fails with the unreadable text in the message.
  const auto failed = write([&](db::Connection& c) { return load_live(c, broken.text); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "instante inválido: yesterday");
}

}  // namespace
}  // namespace seal_test
}  // namespace qv::ingest_store
