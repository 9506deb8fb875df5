// Tests of the capture UI feed on a virtual clock: batching on the 250 ms ticker, immediate
// status snapshots, the feed's own counters and the live-activity flag.
#include "capture/ui_feed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::app::capture {
namespace ui_feed_test {
namespace {

using tiktok_capture::CaptureEvent;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;
using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

struct Emitted {
  std::string name;
  json::Value payload;
};

class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override { emitted.push_back({std::string(name), payload}); }
  std::vector<Emitted> emitted;
};

LiveEvent gift(int n, std::uint32_t count = 2, std::uint64_t unit = 5) {
  LiveEvent event;
  event.id = "tt:" + std::to_string(n);
  event.type = EventKind::Gift;
  event.ts = "2026-12-14T17:20:05.123Z";
  event.user = tiktok_decoder::LiveUser{"5", "ana", "Ana", "https://a/x.png", {}};
  event.gift = tiktok_decoder::LiveGift{"5655", "Rose", "https://g/r.png", std::nullopt, count, unit, unit * count,
                                       false, std::nullopt};
  return event;
}

class FeedFixture {
 public:
  FeedFixture() : clock(1'797'268'805'123, 0), sink(std::make_shared<RecordingSink>()) {
    UiFeedOptions options{sink, [this] { return observer_allowed; }, activity, &clock};
    task.emplace(loop.start(run_capture_ui_feed(*bus, std::move(options))));
    loop.run();  // subscribes and takes the first tick at once
  }
  FeedFixture(const FeedFixture&) = delete;
  FeedFixture& operator=(const FeedFixture&) = delete;
  // Closes the bus so that the feed ends before the loop goes away.
  ~FeedFixture() {
    bus.reset();
    loop.run();
    EXPECT_TRUE(task->returned());
  }

  void publish(CaptureEvent event) { loop.finish(bus->publish(std::move(event))); }

  void tick() {
    clock.advance(kUiFeedTickMs);
    loop.run();
  }

  std::vector<Emitted> take() { return std::exchange(sink->emitted, {}); }

  static std::vector<std::string> names(const std::vector<Emitted>& emitted) {
    std::vector<std::string> out;
    for (const Emitted& e : emitted) out.push_back(e.name);
    return out;
  }

  async::testing::Loop loop;
  async::VirtualClock clock;
  std::optional<tiktok_capture::CaptureBus> bus{std::in_place};
  std::shared_ptr<RecordingSink> sink;
  LiveActivity activity;
  bool observer_allowed = false;
  std::optional<async::testing::Started<void>> task;
};

using Names = std::vector<std::string>;

TEST(UiFeed, ATickWithNothingNewEmitsNothing) {
  FeedFixture f;
  f.tick();
  f.tick();
  EXPECT_TRUE(f.take().empty());
}

TEST(UiFeed, ThreeHundredEventsInOneWindowMakeOneArrayThenOneStatus) {
  FeedFixture f;
  for (int n = 0; n < 300; ++n) f.publish(gift(n));
  EXPECT_TRUE(f.take().empty()) << "nothing before the tick";
  f.tick();
  const std::vector<Emitted> emitted = f.take();
  ASSERT_EQ(FeedFixture::names(emitted), (Names{"capture://events", "capture://status"}));
  const json::Value& items = emitted[0].payload;
  ASSERT_TRUE(items.is_array());
  ASSERT_EQ(items.size(), 300U);
  EXPECT_EQ(items[0]["id"], "tt:0");
  EXPECT_EQ(items[299]["id"], "tt:299");
  EXPECT_EQ(items[0]["count"], 2);
  const json::Value& status = emitted[1].payload;
  EXPECT_EQ(status["counters"]["gifts"], 600);
  EXPECT_EQ(status["counters"]["diamonds"], 3000);
  EXPECT_EQ(status["maxReconnects"], 3);
  f.tick();
  EXPECT_TRUE(f.take().empty());
}

TEST(UiFeed, SnapshotsAreEmittedAtOnceWithTheFeedsOwnCounters) {
  FeedFixture f;
  f.observer_allowed = true;
  LiveEvent like = gift(1);
  like.type = EventKind::Like;
  like.gift.reset();
  like.like = tiktok_decoder::LiveLike{5, 70};
  f.publish(like);
  CaptureStatus snapshot;
  snapshot.state = CaptureState::Streaming;
  snapshot.unique_id = "rosa.fan";
  snapshot.counters.likes = 999;
  f.publish(snapshot);
  std::vector<Emitted> emitted = f.take();
  ASSERT_EQ(FeedFixture::names(emitted), Names{"capture://status"});
  EXPECT_EQ(emitted[0].payload["state"], "streaming");
  EXPECT_EQ(emitted[0].payload["uniqueId"], "rosa.fan");
  EXPECT_EQ(emitted[0].payload["counters"]["likes"], 5);
  EXPECT_EQ(emitted[0].payload["observerAllowed"], true);
  f.tick();
  emitted = f.take();
  ASSERT_EQ(FeedFixture::names(emitted), Names{"capture://events"}) << "the snapshot already showed the counters";
  EXPECT_EQ(emitted[0].payload[0]["likeTotal"], 70);
}

TEST(UiFeed, ALiveStartResetsTheCountersAndTurnsActivityOn) {
  FeedFixture f;
  f.publish(gift(1));
  f.tick();
  (void)f.take();
  f.publish(tiktok_capture::LiveStarted{});
  EXPECT_TRUE(f.activity.get());
  f.tick();
  const std::vector<Emitted> emitted = f.take();
  ASSERT_EQ(FeedFixture::names(emitted), Names{"capture://status"});
  EXPECT_EQ(emitted[0].payload["counters"]["gifts"], 0);
  EXPECT_EQ(emitted[0].payload["counters"]["diamonds"], 0);
}

TEST(UiFeed, LiveEndAndEndedSnapshotsTurnActivityOffAndKeepTheCounters) {
  FeedFixture f;
  f.publish(tiktok_capture::LiveStarted{});
  f.publish(gift(1));
  f.tick();
  (void)f.take();
  f.publish(tiktok_capture::LiveEnded{});
  EXPECT_FALSE(f.activity.get());
  f.tick();
  EXPECT_EQ(f.take()[0].payload["counters"]["gifts"], 2);

  f.publish(tiktok_capture::LiveStarted{});
  EXPECT_TRUE(f.activity.get());
  CaptureStatus paused;
  paused.state = CaptureState::Paused;
  f.publish(paused);
  EXPECT_TRUE(f.activity.get()) << "other states leave the flag alone";
  CaptureStatus ended;
  ended.state = CaptureState::Ended;
  ended.last_error = "live_ended";
  f.publish(ended);
  EXPECT_FALSE(f.activity.get());
  const std::vector<Emitted> emitted = f.take();
  ASSERT_EQ(emitted.size(), 2U);
  EXPECT_EQ(emitted[1].payload["state"], "ended");
  EXPECT_EQ(emitted[1].payload["lastError"], "live_ended");
}

TEST(UiFeed, TestEventsAreListedButNotCounted) {
  FeedFixture f;
  LiveEvent test = gift(1);
  test.test = true;
  f.publish(test);
  f.tick();
  const std::vector<Emitted> emitted = f.take();
  ASSERT_EQ(FeedFixture::names(emitted), (Names{"capture://events", "capture://status"}));
  EXPECT_EQ(emitted[0].payload.size(), 1U);
  EXPECT_EQ(emitted[1].payload["counters"]["gifts"], 0);
}

TEST(UiFeed, MissedTicksFireRightAfter) {
  FeedFixture f;
  f.publish(gift(1));
  f.clock.advance(10 * kUiFeedTickMs);
  f.loop.run();
  EXPECT_EQ(FeedFixture::names(f.take()), (Names{"capture://events", "capture://status"}));
  // The schedule keeps its 250 ms steps after catching up.
  f.publish(gift(2));
  f.clock.advance(kUiFeedTickMs - 1);
  f.loop.run();
  EXPECT_TRUE(f.take().empty());
  f.clock.advance(1);
  f.loop.run();
  EXPECT_EQ(FeedFixture::names(f.take()), (Names{"capture://events", "capture://status"}));
}

TEST(UiFeed, EndsWhenTheBusCloses) {
  FeedFixture f;
  f.publish(gift(1));
  ASSERT_FALSE(f.task->done());
  f.bus.reset();
  f.loop.run();
  EXPECT_TRUE(f.task->returned());
  EXPECT_TRUE(f.take().empty()) << "pending items are dropped";
}

}  // namespace
}  // namespace ui_feed_test
}  // namespace qv::app::capture
