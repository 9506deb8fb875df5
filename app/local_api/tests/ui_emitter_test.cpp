// Tests of the UI emitter on the virtual clock (beats, batching, changes only, lag, a closed
// feed) and of the status object over a real local API and live registry.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "local_api/status_object.hpp"
#include "local_api/ui_emitter.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::local_api {
namespace ui_emitter_test {
namespace {

namespace la = qv::local_api;

// Stores both kinds of payload as JSON text, so tests compare the exact text whichever overload
// the emitter calls.
class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override { record(name, json::to_text(payload)); }
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override {
    record(name, json::to_text(payload));
  }
  // Returns a copy taken under the lock, because the emitter records from a runtime thread while
  // the test reads.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(std::string_view name, std::string text) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), std::move(text));
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Dereferences the parse result unchecked, so pass canonical literals only.
text::Uuid uuid_of(const char* text) { return *text::Uuid::parse_canonical(text); }

// Runs the emitter on real threads but on a virtual clock: time moves only in beat(), and settle()
// brings the two threads back into step.
class UiEmitter : public ::testing::Test {
 protected:
  // Starts the emitter on `feed` (a fresh subscription when none is given).
  void start(std::optional<async::BroadcastReceiver<la::UiFeedItem>> feed = std::nullopt) {
    // The snapshot callback captures the fixture and runs on the emitter's side, so it takes the
    // same mutex as set_snapshot().
    UiEmitterParts parts{&runtime_, clock_, sink_, [this] {
                           std::lock_guard lock(mutex_);
                           return snapshot_;
                         }};
    // The subscription is made here, before the task runs, so items published after start()
    // returns are not missed.
    runtime_.spawn(run_ui_emitter(feed ? std::move(*feed) : feed_->subscribe(), std::move(parts)), "test.ui_emitter");
    settle();
  }
  // Waits until the emitter sleeps towards its next beat.
  void settle() {
    // The next multiple of kUiBeatMs strictly after now: at 0 it is one beat, and at exactly one
    // beat it is two.
    const std::int64_t next = (clock_->mono_ms() / kUiBeatMs + 1) * kUiBeatMs;
    // The spin limit turns an emitter that never goes back to sleep into a failed assertion
    // instead of a hang.
    for (int spins = 0; clock_->next_deadline_ms() != next && spins < 5'000'000; ++spins) std::this_thread::yield();
    ASSERT_EQ(clock_->next_deadline_ms().value_or(-1), next);
  }
  // Once the emitter sleeps towards the following beat, the work of this one is done, so events
  // can be read without further waiting.
  void beat() {
    clock_->advance(kUiBeatMs);
    settle();
  }
  void set_snapshot(json::OrderedValue value) {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(value);
  }
  // The number n lets a test check arrival order. Needs feed_ to be set, so it cannot be called
  // after the feed is closed.
  void publish(int n) {
    auto summary = std::make_shared<la::DispatchSummary>();
    summary->event = json::Value{{"n", n}};
    summary->games.push_back(
        {uuid_of("0190b000-0000-7000-8000-000000000001"), "Racer", std::make_shared<const la::ChosenActions>(std::vector<la::DispatchedAction>{})});
    feed_->send(std::move(summary));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sink_->events()) out.push_back(name);
    return out;
  }

  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(1'767'225'600'000, 0);
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  // Optional so that a test can destroy the sender and thereby close the feed.
  std::optional<async::BroadcastSender<la::UiFeedItem>> feed_{async::broadcast<la::UiFeedItem>(la::kUiFeedCapacity)};
  std::mutex mutex_;
  json::OrderedValue snapshot_ = json::OrderedValue{{"port", 17920}};
  // Declared last so that it is destroyed first, while the clock, sink, mutex and snapshot that
  // the emitter uses still exist.
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
};

TEST_F(UiEmitter, TheFirstBeatEmitsTheSnapshotAndLaterBeatsOnlyItsChanges) {
  start();
  EXPECT_TRUE(sink_->events().empty()) << "nothing before the first beat";
  beat();
  beat();
  beat();
  // Three beats but one event, since the second and third found the snapshot unchanged.
  ASSERT_EQ(names(), std::vector<std::string>{"local-api://snapshot"});
  EXPECT_EQ(sink_->events()[0].second, R"({"port":17920})");
  set_snapshot(json::OrderedValue{{"port", 17921}});
  beat();
  beat();
  EXPECT_EQ(names(), (std::vector<std::string>{"local-api://snapshot", "local-api://snapshot"}));
  EXPECT_EQ(sink_->events()[1].second, R"({"port":17921})");
}

TEST_F(UiEmitter, ItemsBetweenTwoBeatsLeaveAsOneFeedInArrivalOrder) {
  start();
  // Gets the initial snapshot out of the way, so the next beat has only the feed to emit.
  beat();
  // The clock stands still during the loop, so all 40 items fall between the same two beats.
  for (int n = 1; n <= 40; ++n) publish(n);
  beat();
  const auto events = sink_->events();
  ASSERT_EQ(names(), (std::vector<std::string>{"local-api://snapshot", "local-api://feed"}));
  const json::Value feed = json::Value::parse(events[1].second);
  ASSERT_EQ(feed.size(), 40U);
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(feed[n - 1]["event"]["n"], n);
  EXPECT_EQ(json::to_text(feed[0]),
            R"({"event":{"n":1},"games":[{"actions":[],"game_id":"0190b000-0000-7000-8000-000000000001","game_name":"Racer"}]})");
}

TEST_F(UiEmitter, LostItemsAreLoggedAndAClosedFeedLeavesTheBeatsGoing) {
  log::ScopedCapture capture;
  // Subscribes before publishing, with no emitter reading yet, so the items pile up past the
  // capacity.
  auto behind = feed_->subscribe();
  for (int n = 1; n <= 1030; ++n) publish(n);  // 6 more than the feed holds
  start(std::move(behind));
  beat();
  const auto lagged = capture.sink().events_with_key("local_api.ui_feed.lagged");
  ASSERT_EQ(lagged.size(), 1U);
  // The number type is part of the comparison. 1030 published less the 1024 kept leaves 6 lost.
  EXPECT_EQ(lagged[0].field("lost"), log::FieldValue(std::uint64_t{6}));
  // The feed comes first here because a beat emits pending items ahead of the snapshot, as the
  // final list of names confirms.
  EXPECT_EQ(json::Value::parse(sink_->events()[0].second).size(), 1024U);

  // Closes the feed. The beat after it emits nothing but must still settle, which shows the
  // emitter keeps its schedule; the changed snapshot then goes out as usual.
  feed_.reset();
  beat();
  set_snapshot(json::OrderedValue{{"port", 1}});
  beat();
  EXPECT_EQ(names(), (std::vector<std::string>{"local-api://feed", "local-api://snapshot", "local-api://snapshot"}));
}

}  // namespace
}  // namespace ui_emitter_test
}  // namespace qv::app::local_api
