// Tests of the ingest service task: the seal interval, start-up recovery and the seal loop's ticks
// on the virtual clock.
#include "ingest/services/scheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ingest/services/recorder_task.hpp"
#include "qv/ingest_core/retry_schedule.hpp"
#include "support.hpp"

namespace qv::app::ingest::testing {
namespace scheduler_test {
namespace {

using std::chrono::seconds;
using tiktok_capture::CaptureEvent;
using tiktok_capture::SharedCaptureEvent;

const text::Uuid kLive = *text::Uuid::parse_canonical("01900000-0000-7000-8000-00000000bb01");

SharedCaptureEvent shared(CaptureEvent event) { return std::make_shared<const CaptureEvent>(std::move(event)); }

// A frame of a streak that is still open (`ended` is false), so the row stays open until something
// else closes it. The streak id also forms the event id and is moved only at the end, after that
// use.
SharedCaptureEvent gift_frame(std::string streak_id, std::int64_t at_ms) {
  tiktok_decoder::LiveEvent event;
  event.id = "tt:" + streak_id;
  event.type = tiktok_decoder::EventKind::Gift;
  event.ts = text::format_utc_millis(at_ms);
  event.live_id = kLive;
  event.user = tiktok_decoder::LiveUser{"1001", "fan", "Fan", "https://cdn.example/a.webp", {}};
  tiktok_decoder::LiveGift gift;
  gift.gift_id = "5655";
  gift.name = "Rose";
  gift.count = 3;
  gift.diamonds_unit = 1;
  gift.diamonds_total = 3;
  gift.streakable = true;
  gift.streak = tiktok_decoder::LiveStreak{std::move(streak_id), 3, false};
  event.gift = std::move(gift);
  return shared(std::move(event));
}

class Scheduler : public IngestFixture {
 protected:
  // Records `group` as the recorder would at `now_ms`.
  void record(std::vector<SharedCaptureEvent> group, std::int64_t now_ms) {
    // `now_ms` is given by the caller instead of being read from `clock_`, so events can be
    // recorded at later times while the virtual clock stays at `kT0`.
    auto done = run(database_->write([group = std::move(group), inputs = SealInputs::of(*service_), now_ms](
                                         db::Connection& c) { return record_group(c, group, std::string(kUser), now_ms, inputs); }));
    // A failed ASSERT returns from `record` only; the calling test goes on and is reported as
    // failed.
    ASSERT_TRUE(done.has_value()) << done.error().message();
    ASSERT_TRUE(done->failures.empty());
  }
  void open_live(std::int64_t started_ms) {
    record({shared(tiktok_capture::LiveStarted{{"1", "rosa.live", kLive, started_ms, false}})}, started_ms);
  }

  // Runs one tick: waits until it sleeps, moves the clock past the interval, waits for the seal.
  void tick() {
    async::TaskHandle task = runtime_.spawn(seal_tick(*service_), "tick");
    // The clock may move only once the tick is asleep. Advanced earlier, it would already have
    // passed when the tick works out its wait, and `task.wait()` would block.
    ASSERT_TRUE(eventually([&] { return clock_.sleepers() == 1; }));
    clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(seal_interval(jitter_)).count());
    task.wait();
  }
};

TEST(SealInterval, SixHundredSecondsSpreadByThreeMinutesAndClamped) {
  struct Case {
    double jitter;
    seconds interval;
  };
  // The interval is 600 s plus 180 s times the jitter, with the jitter held between -1 and 1: 0.5
  // gives 690 s, and 3.0 gives the same 780 s as 1.0. NaN counts as no jitter.
  const Case cases[] = {{0.0, seconds(600)},  {1.0, seconds(780)},  {-1.0, seconds(420)},
                        {3.0, seconds(780)},  {-3.0, seconds(420)}, {0.5, seconds(690)},
                        {std::nan(""), seconds(600)}};
  for (const Case& c : cases) EXPECT_EQ(seal_interval(c.jitter), c.interval) << c.jitter;
  // 0.25 of 180 s is 45 s, hence 645'000 ms. The next check adds 420'000 ms to a time 5 ms below
  // the largest `int64_t`: the sum stops at the maximum and does not overflow.
  EXPECT_EQ(seal_due_at(kT0, seal_interval(0.25)), kT0 + 645'000);
  EXPECT_EQ(seal_due_at(std::numeric_limits<std::int64_t>::max() - 5, seconds(420)),
            std::numeric_limits<std::int64_t>::max());
}

// With nothing to recover the entry is still logged, with `sealed` 0, and both signals are still
// raised.
TEST_F(Scheduler, StartUpRecoversAnEmptyStoreAndWakesBoth) {
  run(recover_at_start(*service_));
  const auto recovered = capture_.sink().events_with_key("ingest.startup.recovered");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(log::Field("sealed", std::uint32_t{0}).value, *recovered[0].field("sealed"));
  EXPECT_TRUE(select_try(signals().upload_wake).has_value());
  EXPECT_TRUE(select_try(signals().status_wake).has_value());
}

TEST_F(Scheduler, StartUpEndsALiveLeftOpenAtItsLastEventAndSealsIt) {
  open_live(kT0);
  record({gift_frame("9", kT0 + 42'000)}, kT0 + 42'000);
  // Puts the restart at 01:00:00, far from the last event at 00:00:42, so the expected `ended_at`
  // can only come from that event and not from the time of recovery.
  clock_.advance(3'600'000);
  run(recover_at_start(*service_));
  EXPECT_EQ(one("SELECT end_reason || ' ' || ended_at || ' ' || final_sealed FROM ingest_lives"),
            "chrome_crashed 2026-01-01T00:00:42.000Z 1");
  // The open gift streak does not hold back the final batch.
  EXPECT_EQ(one("SELECT COUNT(*) FROM ingest_batches WHERE final = 1 AND status = 'pending'"), "1");
  const auto recovered = capture_.sink().events_with_key("ingest.startup.recovered");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(log::Field("sealed", std::uint32_t{1}).value, *recovered[0].field("sealed"));
  EXPECT_TRUE(select_try(signals().upload_wake).has_value());
}

TEST_F(Scheduler, AFailedRecoveryIsLoggedAndLeavesTheSignalsAlone) {
  database_->close();
  run(recover_at_start(*service_));
  const auto failed = capture_.sink().events_with_key("ingest.startup.failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text("error"), "el hilo escritor terminó");
  EXPECT_FALSE(select_try(signals().upload_wake).has_value());
}

TEST_F(Scheduler, TheServiceTaskPublishesTheFirstSealTimeAfterTheRecovery) {
  // Replaces the fixture's jitter with the real random one, so the test can check a range only:
  // 600 s plus or minus 180 s.
  service_->jitter = [] { return ingest_core::jitter_unit(); };
  service_->spawn(run_scheduler(service_), "scheduler");
  // Zero means that no seal time has been published yet.
  ASSERT_TRUE(eventually([&] { return signals().next_seal_at.load() != 0; }));
  const std::int64_t due = signals().next_seal_at.load();
  EXPECT_GE(due, kT0 + 420'000);
  EXPECT_LE(due, kT0 + 780'000);
  // Read without waiting: the recovery has to be logged before the seal time is published.
  EXPECT_EQ(capture_.count("ingest.startup.recovered"), 1u);
}

TEST_F(Scheduler, ATickClosesStreaksQuietForThirtySecondsAndSealsThem) {
  // The limit is inclusive. At the seal "old" has been quiet for exactly 30 s, so it is closed and
  // gets a batch ("0 1"); "new", quiet for 29 s, stays open and unsealed ("1 0").
  const std::int64_t seal_at = kT0 + 600'000;
  open_live(kT0);
  record({gift_frame("old", seal_at - 30'000)}, seal_at - 30'000);
  record({gift_frame("new", seal_at - 29'000)}, seal_at - 29'000);
  tick();
  EXPECT_EQ(column("SELECT streak_id || ' ' || streak_open || ' ' || (batch_id IS NOT NULL) FROM ingest_rows "
                   "ORDER BY streak_id"),
            (std::vector<std::string>{"new 1 0", "old 0 1"}));
  // After the tick the signal still holds the time that tick was due, not the one of the next.
  EXPECT_EQ(signals().next_seal_at.load(), seal_at);
  EXPECT_TRUE(select_try(signals().upload_wake).has_value()) << "the seal made a batch";
}

TEST_F(Scheduler, ATickWithNothingToSealWakesOnlyTheNotifier) {
  tick();
  EXPECT_EQ(one("SELECT COUNT(*) FROM ingest_batches"), "0");
  // No batch was made, so there is nothing for the uploader; the status wake is raised all the
  // same.
  EXPECT_FALSE(select_try(signals().upload_wake).has_value());
  EXPECT_TRUE(select_try(signals().status_wake).has_value());
}

}  // namespace
}  // namespace scheduler_test
}  // namespace qv::app::ingest::testing
