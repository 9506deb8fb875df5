// tests/rows_test.cpp - comment and interaction rows: the comment cut and its minute count, empty comments,
// and the months a subscription stores.
#include "qv/ingest_store/rows.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace qv::ingest_store {
namespace rows_test {
namespace {

using testing::at;
using testing::at_text;

class Rows : public testing::StoreTest {};

TEST_F(Rows, CommentsAreCutTo500UnitsAndCountedInTheirMinute) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string long_text(499, 'a');
  // The emoji takes two units, 499 + 2 = 501. The cut drops it whole instead of keeping half of
  // it, so the stored text has 499 units rather than 500.
  long_text += emoji;  // 501 units: the emoji does not fit
  EXPECT_TRUE(
      ok([&](Recording& c) { return record_comment(c, key_, sessions_, "501", at(2, 59, 999), long_text); }));
  // The boolean tells whether a row was added. An empty comment is a success with false, not an
  // error.
  EXPECT_FALSE(ok([&](Recording& c) { return record_comment(c, key_, sessions_, "501", at(2, 30), ""); }));
  EXPECT_EQ(text1("SELECT comment_text FROM ingest_rows"), std::string(499, 'a'));
  EXPECT_EQ(text1("SELECT ts FROM ingest_rows"), at_text(2, 59, 999));
  // 20:02:59.999 still belongs to the minute 20:02. The count of 1 also shows that the empty
  // comment at 20:02:30 was left out of the minute.
  EXPECT_EQ(text1("SELECT minute_ts || ' ' || comments FROM ingest_minutes"), at_text(2) + " 1");
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_rows"), 1) << "an empty comment adds no row";
}

TEST_F(Rows, InteractionsStoreTheirTypeAndSubscriptionMonths) {
  struct Case {
    InteractionType type;
    std::optional<std::uint32_t> reported;
    std::string stored;
  };
  // Months are kept only for a subscription: the 4 reported with a share is stored as NULL. A
  // subscription always stores at least 1, so a missing value and 0 both become 1, while 6 stays
  // 6.
  const Case cases[] = {
      {InteractionType::Follow, std::nullopt, "follow NULL"},
      {InteractionType::Share, 4, "share NULL"},
      {InteractionType::Subscribe, std::nullopt, "subscribe 1"},
      {InteractionType::Subscribe, 0, "subscribe 1"},
      {InteractionType::Subscribe, 1, "subscribe 1"},
      {InteractionType::Subscribe, 6, "subscribe 6"},
  };
  for (const Case& c : cases) {
    ok([&](Recording& conn) {
      return record_interaction(conn, key_, sessions_, "501", at(1), c.type, c.reported);
    });
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.stored);
  // All cases are recorded in the same live in list order, so sorting by seq lines the rows up
  // with the expected list.
  EXPECT_EQ(texts("SELECT interaction_type || ' ' || COALESCE(sub_months, 'NULL') FROM ingest_rows ORDER BY seq"),
            expected);
  EXPECT_EQ(int1("SELECT COUNT(*) FROM ingest_minutes"), 0) << "interactions count in no minute";
}

TEST(InteractionOf, OnlyFollowShareAndSubscribe) {
  using tiktok_decoder::EventKind;
  EXPECT_EQ(interaction_of(EventKind::Follow), InteractionType::Follow);
  EXPECT_EQ(interaction_of(EventKind::Share), InteractionType::Share);
  EXPECT_EQ(interaction_of(EventKind::Subscribe), InteractionType::Subscribe);
  // These kinds must give no value, so that a caller cannot store them as interactions. A kind
  // that is not in this list is not checked here.
  for (EventKind kind : {EventKind::Gift, EventKind::Comment, EventKind::Like, EventKind::Join, EventKind::Viewers}) {
    EXPECT_FALSE(interaction_of(kind).has_value());
  }
}

}  // namespace
}  // namespace rows_test
}  // namespace qv::ingest_store
