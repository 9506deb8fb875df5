// Tests of gift streaks: new units per message, the end of every streak (by message, by idle expiry,
// at live close), and idle time on the monotonic clock.
#include "qv/tiktok_decoder/streak_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "normalizer_fixture.hpp"

namespace qv::tiktok_decoder {
namespace streak_test {
namespace {

using testing::NormalizerFixture;
using testing::viewer;
using testing::webcast::GiftMessageFields;
using testing::webcast::GiftFields;

struct Step {
  std::int32_t repeat;
  bool ends = false;
  std::int64_t after_ms = 1000;  // monotonic time since the previous step
};
struct Expected {
  std::uint32_t count;
  std::uint32_t total;
  bool ended;
  friend bool operator==(const Expected&, const Expected&) = default;
};

std::string gift_payload(std::uint64_t id, const Step& step, std::int64_t group_id = 91) {
  return testing::webcast::gift_message(GiftMessageFields{
      .base = {.message_id = static_cast<std::int64_t>(id), .room_id = testing::kRoom},
      .repeat_count = step.repeat,
      .user = viewer(500),
      .repeat_end = step.ends ? 1 : 0,
      .group_id = group_id,
      .gift = GiftFields{.id = 5655, .type = 1, .diamond_count = 5, .name = "Rose"}});
}

TEST(GiftStreaks, StepsTable) {
  using Out = std::optional<Expected>;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Out> outputs;
  };
  const Case cases[] = {
      {"1, 3, 3, 5 with the end on the last",
       {{1}, {3}, {3}, {5, true}},
       {Expected{1, 1, false}, Expected{2, 3, false}, std::nullopt, Expected{2, 5, true}}},
      {"the end at the highest count is still published",
       {{1}, {3}, {3, true}},
       {Expected{1, 1, false}, Expected{2, 3, false}, Expected{0, 3, true}}},
      {"after an end the streak starts from 0",
       {{4}, {4, true}, {2}},
       {Expected{4, 4, false}, Expected{0, 4, true}, Expected{2, 2, false}}},
      {"an end below the highest reports the highest",
       {{5}, {3, true}},
       {Expected{5, 5, false}, Expected{0, 5, true}}},
      {"an end of a streak that never counted gives nothing", {{0, true}}, {std::nullopt}},
      {"a first message that also ends", {{6, true}}, {Expected{6, 6, true}}},
      {"quiet for 31 s starts again from 0", {{5}, {7, false, 31'000}}, {Expected{5, 5, false}, Expected{7, 7, false}}},
      {"quiet for exactly 30 s continues", {{5}, {7, false, 30'000}}, {Expected{5, 5, false}, Expected{2, 7, false}}},
      {"counts above a million are clamped", {{2'000'000}}, {Expected{1'000'000, 1'000'000, false}}},
      {"a negative count reads as 0", {{-4}}, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NormalizerFixture f;
    ASSERT_EQ(c.steps.size(), c.outputs.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      f.advance(c.steps[i].after_ms);
      const NormalizeOutcome outcome = f.feed("WebcastGiftMessage", gift_payload(100 + i, c.steps[i]), 100 + i);
      const LiveEvent* event = NormalizerFixture::event_of(outcome);
      if (!c.outputs[i]) {
        EXPECT_EQ(event, nullptr);
        continue;
      }
      ASSERT_NE(event, nullptr);
      ASSERT_TRUE(event->gift && event->gift->streak);
      EXPECT_EQ((Expected{event->gift->count, event->gift->streak->total, event->gift->streak->ended}), *c.outputs[i]);
      EXPECT_EQ(event->gift->diamonds_total, 5U * event->gift->count);
      EXPECT_EQ(event->id, "tt:" + std::to_string(100 + i));
    }
  }
}

TEST(GiftStreaks, StreakIdIsTheGroupIdAndNegativesReadAsZero) {
  NormalizerFixture f;
  const LiveEvent negative = NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(1, {2}, -8), 1));
  ASSERT_TRUE(negative.gift && negative.gift->streak);
  EXPECT_EQ(negative.gift->streak->streak_id, "0");
  const LiveEvent other =
      NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(2, {2}, 9'100'000'000'000'000'001), 2));
  ASSERT_TRUE(other.gift && other.gift->streak);
  EXPECT_EQ(other.gift->streak->streak_id, "9100000000000000001");
}

TEST(GiftStreaks, IdleStreakEndsWithANotice) {
  NormalizerFixture f;
  (void)NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(1, {5}), 1));
  f.advance(30'000);
  EXPECT_TRUE(f.normalizer.expire_streaks(f.time).empty());
  f.advance(1);
  const std::vector<LiveEvent> notices = f.normalizer.expire_streaks(f.time);
  ASSERT_EQ(notices.size(), 1U);
  const LiveEvent& notice = notices[0];
  EXPECT_TRUE(notice.id.starts_with("ag:")) << notice.id;
  EXPECT_EQ(notice.ts, text::format_utc_millis(f.time.wall_ms));
  EXPECT_EQ(notice.live_id, f.live_id);
  EXPECT_EQ(notice.room_id, std::to_string(testing::kRoom));
  ASSERT_TRUE(notice.user.has_value());
  EXPECT_EQ(notice.user->user_id, "500");
  ASSERT_TRUE(notice.gift && notice.gift->streak);
  EXPECT_EQ(notice.gift->name, "Rose");
  EXPECT_EQ(notice.gift->count, 0U);
  EXPECT_EQ(notice.gift->diamonds_total, 0U);
  EXPECT_EQ(notice.gift->streak->total, 5U);
  EXPECT_TRUE(notice.gift->streak->ended);
  EXPECT_TRUE(f.normalizer.expire_streaks(f.time).empty());
  // The streak is gone: a later message starts from 0.
  const LiveEvent again = NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(2, {7}), 2));
  ASSERT_TRUE(again.gift.has_value());
  EXPECT_EQ(again.gift->count, 7U);
}

TEST(GiftStreaks, AStreakEndedByItsMessageLeavesNoNotice) {
  NormalizerFixture f;
  (void)f.feed("WebcastGiftMessage", gift_payload(1, {5}), 1);
  (void)f.feed("WebcastGiftMessage", gift_payload(2, {5, true}), 2);
  f.advance(60'000);
  EXPECT_TRUE(f.normalizer.expire_streaks(f.time).empty());
  EXPECT_TRUE(f.normalizer.close_streaks(f.time).empty());
}

TEST(GiftStreaks, ClosingTheLiveEndsEveryOpenStreakOldestFirst) {
  NormalizerFixture f;
  (void)f.feed("WebcastGiftMessage", gift_payload(1, {2}, 10), 1);
  f.advance(1000);
  (void)f.feed("WebcastGiftMessage", gift_payload(2, {9}, 11), 2);
  const std::vector<LiveEvent> notices = f.normalizer.close_streaks(f.time);
  ASSERT_EQ(notices.size(), 2U);
  EXPECT_EQ(notices[0].gift->streak->streak_id, "10");
  EXPECT_EQ(notices[0].gift->streak->total, 2U);
  EXPECT_EQ(notices[1].gift->streak->streak_id, "11");
  EXPECT_EQ(notices[1].gift->streak->total, 9U);
  EXPECT_TRUE(notices[0].gift->streak->ended && notices[1].gift->streak->ended);
  EXPECT_TRUE(f.normalizer.close_streaks(f.time).empty());
}

TEST(GiftStreaks, IdleTimeIsMonotonicWhateverTheWallClockDoes) {
  NormalizerFixture f;
  (void)f.feed("WebcastGiftMessage", gift_payload(1, {3}), 1);
  // The wall clock jumps an hour back, then two hours ahead; only 5 s pass on the monotonic clock.
  f.time.wall_ms -= 3'600'000;
  f.time.mono_ms += 5'000;
  const LiveEvent second = NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(2, {4}), 2));
  ASSERT_TRUE(second.gift.has_value());
  EXPECT_EQ(second.gift->count, 1U);
  f.time.wall_ms += 7'200'000;
  f.time.mono_ms += 1'000;
  EXPECT_TRUE(f.normalizer.expire_streaks(f.time).empty());
  const LiveEvent third = NormalizerFixture::event(f.feed("WebcastGiftMessage", gift_payload(3, {6}), 3));
  ASSERT_TRUE(third.gift && third.gift->streak);
  EXPECT_EQ(third.gift->count, 2U);
  EXPECT_EQ(third.gift->streak->total, 6U);
}

TEST(StreakTable, KeysSeparateViewersGiftsAndGroups) {
  StreakTable table;
  const StreakKey a{1, 5655, 9};
  const StreakKey other_viewer{2, 5655, 9};
  const StreakKey other_gift{1, 5656, 9};
  const StreakKey other_group{1, 5655, 10};
  EXPECT_EQ(table.advance(a, 3, false, 0)->new_units, 3U);
  for (const StreakKey& key : {other_viewer, other_gift, other_group}) {
    EXPECT_EQ(table.advance(key, 2, false, 0)->new_units, 2U);
  }
  EXPECT_EQ(table.advance(a, 4, false, 0)->new_units, 1U);
  EXPECT_EQ(table.size(), 4U);
}

}  // namespace
}  // namespace streak_test
}  // namespace qv::tiktok_decoder
