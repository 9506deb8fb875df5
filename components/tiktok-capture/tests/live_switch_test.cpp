// Tests of the room filter, live start, switch and end, and of the time rules inside the pipeline
// (streak ends by idle time and at live end, viewer re-emission).
#include <gtest/gtest.h>

#include "pipeline_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::tiktok_capture {
namespace live_switch_test {
namespace {

using testing::PipelineFixture;
using testing::chat;
using testing::streak_gift;
namespace webcast = testing::webcast;
using Kind = PipelineInput::Kind;
using Names = std::vector<std::string>;

// Drives one pipeline context per test through frames, clock advances, ticks and direct calls of
// publish_live_ended, then reads the bus to see which lives open and close and what is published
// in between. Reading takes the events off the queue, so a read whose result is discarded clears
// what the preparation published. The clock stands still unless a test moves it, which makes the
// times in events exact. A live opened by a message without a room has room 0 and filters nothing,
// as the first test shows.
TEST(RoomFilter, FirstMessageWithoutRoomOpensALiveThatTakesAnyRoom) {
  PipelineFixture f;
  (void)f.messages({chat(1, 0)});
  EXPECT_EQ(f.published_names(), (Names{"started:0", "comment:tt:1"}));
  (void)f.messages({chat(2, 111), chat(3, 222)});
  EXPECT_EQ(f.published_names(), (Names{"comment:tt:2", "comment:tt:3"}));
}

TEST(RoomFilter, ForeignRoomsAreDroppedAndWarnedOncePerSession) {
  PipelineFixture f;
  qv::log::ScopedCapture logs;
  // Set before any frame, so the filter works from the known room and not from that of an open
  // live.
  f.context.tracker.current_room = "111";
  EXPECT_EQ(f.messages({chat(1, 111)}), std::vector<PipelineInput>{{Kind::Frame}});
  EXPECT_TRUE(f.messages({chat(2, 222), chat(3, 222)}).empty()) << "a frame of another room only";
  EXPECT_TRUE(f.messages({chat(4, 333)}).empty());
  // One message of this mixed frame is dropped and one accepted; a single accepted message is
  // enough for the frame to count.
  EXPECT_EQ(f.messages({chat(5, 222), chat(6, 0)}), std::vector<PipelineInput>{{Kind::Frame}}) << "room 0 is accepted";
  EXPECT_EQ(f.published_names(), (Names{"started:111", "comment:tt:1", "comment:tt:6"}));
  const auto warnings = logs.sink().events_with_key("capture.frame.foreign_room");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].text("room_id"), "222");
  // Messages 2, 3, 4 and 5 were dropped. All are counted, but only the first, from room 222, was
  // logged; room 333 gets no warning of its own.
  EXPECT_EQ(f.context.tracker.foreign_room_count, 4U);
}

TEST(RoomFilter, OpenLiveRoomFiltersWhileNoCurrentRoomIsKnown) {
  PipelineFixture f;
  (void)f.messages({chat(1, 111)});
  // With no current room set, the room of the live opened by message 1 decides.
  EXPECT_TRUE(f.messages({chat(2, 222)}).empty());
  EXPECT_EQ(f.published_names(), (Names{"started:111", "comment:tt:1"}));
}

TEST(LiveSwitch, ANewCurrentRoomClosesTheLiveAndOpensAnother) {
  PipelineFixture f;
  qv::log::ScopedCapture logs;
  (void)f.messages({chat(1, 111), chat(2, 111)});
  // Copied now, because the switch replaces the open live in the tracker.
  const text::Uuid first_live = f.context.tracker.open_live->live_id;
  (void)f.published();
  // Setting the room publishes nothing by itself; the switch happens when the next frame of that
  // room is handled.
  f.context.tracker.current_room = "222";
  EXPECT_EQ(f.messages({chat(3, 222)}), std::vector<PipelineInput>{{Kind::Frame}});
  const std::vector<CaptureEvent> events = f.published();
  // End, start, comment: the old live is closed before the new one opens, so a subscriber never
  // sees two open at once.
  ASSERT_EQ(events.size(), 3U);
  const auto& ended = std::get<LiveEnded>(events[0]);
  EXPECT_EQ(ended.live_id, first_live);
  EXPECT_EQ(ended.reason, EndReason::LiveEnded);
  // The clock has not moved since the live started, so it ends at the same time.
  EXPECT_EQ(ended.ended_at_ms, testing::kStartWallMs);
  const auto& started = std::get<LiveStarted>(events[1]);
  EXPECT_EQ(started.live.room_id, "222");
  EXPECT_NE(started.live.live_id, first_live);
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(events[2]).live_id, started.live.live_id);
  EXPECT_EQ(f.context.tracker.counters.comments, 1U) << "counters start again with the new live";

  const auto ended_logs = logs.sink().events_with_key("capture.live.ended");
  ASSERT_EQ(ended_logs.size(), 1U);
  EXPECT_EQ(ended_logs[0].text("reason"), "live_ended");
  // The log has the old live's 2 comments, so it must be written before the new live resets the
  // counters.
  EXPECT_EQ(std::get<std::uint64_t>(*ended_logs[0].field("comments")), 2U);
  const auto started_logs = logs.sink().events_with_key("capture.live.started");
  // One start for room 111 and one for 222; index 1 is the new live.
  ASSERT_EQ(started_logs.size(), 2U);
  EXPECT_EQ(started_logs[1].text("room_id"), "222");
  EXPECT_EQ(started_logs[1].text("live_id"), started.live.live_id.to_string());
  EXPECT_EQ(started_logs[1].field("observer"), qv::log::FieldValue(false));
}

TEST(LiveSwitch, TheNewLiveDoesNotRememberTheOldOnesIds) {
  PipelineFixture f;
  (void)f.messages({chat(1, 111)});
  // Ends the live so that message 1 can come again, in the same room and with the same id. If seen
  // ids outlived the live, it would be dropped as a repeat.
  f.loop.finish(publish_live_ended(f.context, EndReason::UserStop, testing::kStartWallMs + 5));
  (void)f.published();
  (void)f.messages({chat(1, 111)});
  EXPECT_EQ(f.published_names(), (Names{"started:111", "comment:tt:1"}));
}

TEST(LiveEnd, PublishedOnceWithItsReasonAndTime) {
  PipelineFixture f;
  (void)f.messages({chat(1, 111)});
  (void)f.published();
  f.loop.finish(publish_live_ended(f.context, EndReason::UserStop, 42));
  // No live is open any more, so this call publishes nothing and the end time stays 42.
  f.loop.finish(publish_live_ended(f.context, EndReason::UserStop, 43));
  const std::vector<CaptureEvent> events = f.published();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(std::get<LiveEnded>(events[0]).ended_at_ms, 42);
  EXPECT_EQ(std::get<LiveEnded>(events[0]).reason, EndReason::UserStop);
  EXPECT_FALSE(f.context.tracker.open_live.has_value());
  EXPECT_EQ(f.context.tracker.counters.comments, 1U) << "kept until the next live starts";
}

TEST(StreakEnds, OpenStreaksEndBeforeTheLiveEnds) {
  PipelineFixture f;
  (void)f.messages({streak_gift(1, 3, 111)});
  (void)f.published();
  // The clock is not advanced; only the end time given here lies one second after the start.
  f.loop.finish(publish_live_ended(f.context, EndReason::LiveEnded, testing::kStartWallMs + 1000));
  const std::vector<CaptureEvent> events = f.published();
  ASSERT_EQ(events.size(), 2U);
  const auto& notice = std::get<tiktok_decoder::LiveEvent>(events[0]);
  // The 3 units were published with the gift itself, so the notice has count 0 and repeats only
  // the total.
  EXPECT_EQ(notice.gift->count, 0U);
  EXPECT_EQ(notice.gift->streak->total, 3U);
  EXPECT_TRUE(notice.gift->streak->ended);
  // One second after the start at 17:20:05.123: the notice takes the end time passed in, not the
  // clock's.
  EXPECT_EQ(notice.ts, "2026-12-14T17:20:06.123Z");
  EXPECT_TRUE(std::holds_alternative<LiveEnded>(events[1]));
  EXPECT_EQ(f.context.tracker.counters.gifts, 3U) << "an end notice adds no units";
}

TEST(StreakEnds, TheEndingMessageAtTheHighestCountReachesTheBus) {
  PipelineFixture f;
  (void)f.messages({streak_gift(1, 1, 111), streak_gift(2, 3, 111), streak_gift(3, 3, 111, true)});
  const std::vector<CaptureEvent> events = f.published();
  // The start and three gift events. Counts are increases over the streak so far: totals 1, 3 and
  // 3 give 1, 2 and 0.
  ASSERT_EQ(events.size(), 4U);
  const auto& last = std::get<tiktok_decoder::LiveEvent>(events[3]);
  EXPECT_EQ(last.id, "tt:3");
  EXPECT_EQ(last.gift->count, 0U);
  EXPECT_EQ(last.gift->streak->total, 3U);
  EXPECT_TRUE(last.gift->streak->ended);
  // 1 + 2 + 0 = 3; adding up the totals would give 7.
  EXPECT_EQ(f.context.tracker.counters.gifts, 3U);
}

TEST(StreakEnds, IdleStreaksEndOnTheTickAndAtTheNextFrame) {
  PipelineFixture f;
  (void)f.messages({streak_gift(1, 2, 111)});
  (void)f.published();
  // The limit itself is not enough: the streak ends at 30 001 ms, not at 30 000.
  f.clock.advance(30'000);
  f.tick();
  EXPECT_TRUE(f.published().empty()) << "30 s is not yet idle";
  f.clock.advance(1);
  f.tick();
  EXPECT_EQ(f.published_names(), Names{"gift:ag"});

  // Without a tick in between, the next frame ends the idle streak before its own events.
  (void)f.messages({streak_gift(2, 4, 111)});
  (void)f.published();
  // Past the limit, but without a tick, so the frame has to end the streak itself.
  f.clock.advance(40'000);
  (void)f.messages({chat(3, 111), streak_gift(4, 6, 111)});
  const std::vector<CaptureEvent> events = f.published();
  ASSERT_EQ(events.size(), 3U);
  const auto& notice = std::get<tiktok_decoder::LiveEvent>(events[0]);
  EXPECT_TRUE(notice.gift->streak->ended);
  EXPECT_EQ(notice.gift->streak->total, 4U);
  EXPECT_EQ(PipelineFixture::describe(events[1]), "comment:tt:3");
  // Had the streak of 4 still been open, a total of 6 would have counted as 2 more.
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(events[2]).gift->count, 6U) << "a new streak from 0";
}

TEST(Tick, NothingWhileNoLiveIsOpen) {
  PipelineFixture f;
  // Longer than both the streak and the viewer limits, so only the missing live explains the empty
  // result.
  f.clock.advance(60'000);
  EXPECT_TRUE(capture_pipeline_tick(f.context).empty());
}

TEST(Tick, ViewerCountReEmittedAtMostEveryTenSeconds) {
  PipelineFixture f;
  // Builds a viewer count message for room 111; each needs its own id, or it would be taken for a
  // repeat.
  const auto viewers = [](std::int64_t id, std::int64_t total) {
    return webcast::BatchMessage{"WebcastRoomUserSeqMessage",
                                 webcast::viewers_message({.base = {.message_id = id, .room_id = 111}, .total = total})};
  };
  (void)f.messages({viewers(1, 10)});
  // The first count of a live goes out at once and starts the ten seconds.
  EXPECT_EQ(f.published_names(), (Names{"started:111", "viewers:ag"}));
  EXPECT_EQ(f.context.tracker.counters.viewers, 10U);
  (void)f.messages({viewers(2, 20)});
  f.clock.advance(5'000);
  f.tick();
  EXPECT_TRUE(f.published().empty());
  // 5 000 + 5 000 = 10 000 ms: here reaching the limit is enough, unlike for idle streaks.
  f.clock.advance(5'000);
  f.tick();
  const std::vector<CaptureEvent> events = f.published();
  ASSERT_EQ(events.size(), 1U);
  // The count of 20 that was held back, not the 10 already published.
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(events[0]).viewers->current, 20U);
  // Ten seconds after 17:20:05.123: the event bears the time it was sent, not the time its count
  // arrived.
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(events[0]).ts, "2026-12-14T17:20:15.123Z");
  EXPECT_EQ(f.context.tracker.counters.viewers, 20U);
}

}  // namespace
}  // namespace live_switch_test
}  // namespace qv::tiktok_capture
