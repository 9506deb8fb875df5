// tests/split_test.cpp - halving: the row and minute pivots over every mix of kinds, the viewers and game
// sessions each half carries, the final flag, and what cannot be split.
#include "qv/ingest_core/split.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.hpp"

namespace qv::ingest_core {
namespace split_test {
namespace {

using testing::FixedIds;
using testing::id;
using testing::small_live;

// Splits small documents and checks which rows, minutes, viewers and sessions each half receives.
// A table covers the pivots with bare rows, and the later tests use fuller documents to follow the
// references and the header fields. The helpers reduce a document to its seqs and minute times, so
// the expectations can be written as short lists. This one builds a time string for a minute of
// the hour from 0 to 59, padded to two digits so that text order is time order.
std::string minute(int m) { return "2024-05-01T20:" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ":00.000Z"; }

// Sorted, because the rows are gathered kind by kind and the expected lists are in seq order.
std::vector<std::uint64_t> seqs_of(const BatchDocument& doc) {
  std::vector<std::uint64_t> seqs;
  for (const auto& r : doc.gifts) seqs.push_back(r.seq);
  for (const auto& r : doc.comments) seqs.push_back(r.seq);
  for (const auto& r : doc.interactions) seqs.push_back(r.seq);
  std::sort(seqs.begin(), seqs.end());
  return seqs;
}

// Not sorted: the minutes come out in the order in which the half stores them.
std::vector<std::string> minutes_of(const BatchDocument& doc) {
  std::vector<std::string> out;
  for (const auto& m : doc.minutes) out.push_back(m.minute_ts);
  return out;
}

TEST(SplitBatch, PivotsTable) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> gifts, comments, interactions;
    std::vector<int> minutes;
    // Only the first half is spelled out; for the second, the test checks that the counts of both
    // halves add up to the whole.
    std::vector<std::uint64_t> first_seqs;
    std::vector<int> first_minutes;
  };
  // The pivot is the upper median and goes second itself: 5, 7, 9 has pivot 7, so 5 alone goes
  // first. Minutes 3, 1, 2 arrive unsorted and still give pivot 2. With a single row and three
  // minutes, the row equals its own pivot and goes second, leaving minute 1 to fill the first
  // half.
  const Case cases[] = {
      {"three gifts: the lower one first", {5, 7, 9}, {}, {}, {}, {5}, {}},
      {"one gift and one minute: gift first, minute second", {4}, {}, {}, {1}, {4}, {}},
      {"kinds mixed: the median over all seqs", {1, 6}, {2, 5}, {3, 4}, {}, {1, 2, 3}, {}},
      {"minutes only", {}, {}, {}, {3, 1, 2}, {}, {1}},
      {"one row and three minutes: the row goes second", {8}, {}, {}, {1, 2, 3}, {}, {1}},
      {"two of each", {10, 20}, {}, {}, {5, 6}, {10}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchDocument doc;
    doc.live.live_id = id(0xAA);
    for (auto s : c.gifts) doc.gifts.push_back(GiftEntry{.seq = s, .viewer_id = "1"});
    for (auto s : c.comments) doc.comments.push_back(CommentEntry{.seq = s, .viewer_id = "1"});
    for (auto s : c.interactions) doc.interactions.push_back(InteractionEntry{.seq = s, .viewer_id = "1"});
    for (int m : c.minutes) doc.minutes.push_back(MinuteEntry{.minute_ts = minute(m)});
    // Counted before the split, because the document is moved into it.
    const std::vector<std::uint64_t> all_seqs = seqs_of(doc);
    const std::size_t all_minutes = doc.minutes.size();
    FixedIds ids;
    auto halves = split_batch(std::move(doc), ids);
    ASSERT_TRUE(halves.has_value());
    std::vector<std::string> expected_minutes;
    for (int m : c.first_minutes) expected_minutes.push_back(minute(m));
    EXPECT_EQ(seqs_of(halves->first), c.first_seqs);
    EXPECT_EQ(minutes_of(halves->first), expected_minutes);
    EXPECT_EQ(seqs_of(halves->first).size() + seqs_of(halves->second).size(), all_seqs.size());
    EXPECT_EQ(halves->first.minutes.size() + halves->second.minutes.size(), all_minutes);
    // An empty half would leave the other as large as the whole, and repeated halving would make
    // no progress.
    EXPECT_FALSE(seqs_of(halves->first).empty() && halves->first.minutes.empty()) << "first half empty";
    EXPECT_FALSE(seqs_of(halves->second).empty() && halves->second.minutes.empty()) << "second half empty";
    EXPECT_EQ(halves->first.batch_id, id(0x100));
    EXPECT_EQ(halves->second.batch_id, id(0x101));
  }
}

// One document has a row and its viewer, the other a session alone. Neither reaches two rows and
// minutes together, which shows that viewers and sessions are not counted.
TEST(SplitBatch, FewerThanTwoRowsAndMinutesCannotBeSplit) {
  BatchDocument one_row;
  one_row.gifts.push_back(GiftEntry{.seq = 1, .viewer_id = "1"});
  one_row.viewers.push_back(ViewerEntry{"1", "a", "a", {}});
  BatchDocument nothing;
  nothing.game_sessions.push_back(GameSessionEntry{id(1), id(2), "web", "t", {}});
  for (BatchDocument* doc : {&one_row, &nothing}) {
    FixedIds ids;
    const auto halves = split_batch(*doc, ids);
    ASSERT_FALSE(halves.has_value());
    EXPECT_EQ(halves.error().message(), "el lote no se puede partir");
    // A refused split must not use up ids.
    EXPECT_EQ(ids.drawn(), 0U);
  }
}

TEST(SplitBatch, HalvesCarryTheirViewersAndSessionsAndOnlyTheSecondIsFinal) {
  BatchDocument doc = small_live();  // rows 1..5, sessions: B1 (rows 1, 2, 4); viewers 501, 502
  doc.game_sessions.push_back(GameSessionEntry{id(0xB2), id(0xC2), "web", "2024-05-01T20:00:30.000Z", {}});
  // Without minutes the rows alone decide: seqs 1 to 5 have their pivot at seqs[2] = 3, so 1 and 2
  // go first.
  doc.minutes.clear();
  FixedIds ids;
  // Passed as a copy, so the original is still there to compare the halves with.
  auto halves = split_batch(doc, ids);
  ASSERT_TRUE(halves.has_value());
  const BatchDocument& first = halves->first;
  const BatchDocument& second = halves->second;
  EXPECT_EQ(seqs_of(first), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(seqs_of(second), (std::vector<std::uint64_t>{3, 4, 5}));
  // 501 sent row 1 and 4, 502 rows 2, 3 and 5: both halves list both, in the document's order.
  ASSERT_EQ(first.viewers.size(), 2U);
  EXPECT_EQ(first.viewers[0].viewer_id, "501");
  ASSERT_EQ(second.viewers.size(), 2U);
  // B1 is referenced from both halves; B2 by no row, so it rides with the second half.
  ASSERT_EQ(first.game_sessions.size(), 1U);
  EXPECT_EQ(first.game_sessions[0].game_session_id, id(0xB1));
  ASSERT_EQ(second.game_sessions.size(), 2U);
  EXPECT_EQ(second.game_sessions[0].game_session_id, id(0xB1));
  EXPECT_EQ(second.game_sessions[1].game_session_id, id(0xB2));

  EXPECT_FALSE(first.final);
  EXPECT_FALSE(first.live.ended_at.has_value());
  EXPECT_FALSE(first.live.end_reason.has_value());
  EXPECT_TRUE(second.final);
  // The second half must keep the end time and reason of the source, while the first, not being
  // final, has lost both.
  EXPECT_EQ(second.live.ended_at, doc.live.ended_at);
  EXPECT_EQ(second.live.end_reason, doc.live.end_reason);
  // These header fields are the same in both halves, which ties them to the same live.
  for (const BatchDocument* half : {&first, &second}) {
    EXPECT_EQ(half->created_at, doc.created_at);
    EXPECT_EQ(half->agent_version, doc.agent_version);
    EXPECT_EQ(half->live.live_id, doc.live.live_id);
    EXPECT_EQ(half->live.started_at, doc.live.started_at);
  }
}

TEST(SplitBatch, AViewerWhoseRowsAllFellSecondIsOnlyInTheSecondHalf) {
  BatchDocument doc;
  doc.viewers = {ViewerEntry{"7", "early", "e", {}}, ViewerEntry{"8", "late", "l", {}}};
  // Seqs 1, 2 and 3 have pivot 2, so viewer 7's only row goes first and both rows of viewer 8 go
  // second. Neither viewer is needed on both sides, so each must be listed exactly once.
  doc.comments = {CommentEntry{.seq = 1, .viewer_id = "7"}, CommentEntry{.seq = 2, .viewer_id = "8"},
                  CommentEntry{.seq = 3, .viewer_id = "8"}};
  FixedIds ids;
  auto halves = split_batch(std::move(doc), ids);
  ASSERT_TRUE(halves.has_value());
  ASSERT_EQ(halves->first.viewers.size(), 1U);
  EXPECT_EQ(halves->first.viewers[0].viewer_id, "7");
  ASSERT_EQ(halves->second.viewers.size(), 1U);
  EXPECT_EQ(halves->second.viewers[0].viewer_id, "8");
}

}  // namespace
}  // namespace split_test
}  // namespace qv::ingest_core
