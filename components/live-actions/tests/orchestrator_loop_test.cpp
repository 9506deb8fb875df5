// Tests of the orchestrator on its real threads: the timer's wakes and a key rule end to end.
#include "qv/live_actions/orchestrator_loop.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "orchestrator_fixture.hpp"
#include "qv/keys_inject/recording_backend.hpp"

namespace qv::live_actions {
namespace orchestrator_loop_test {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Runs the timer and the orchestrator on real threads and the steady clock, so the tests wait for
// a result before they check it. The first test drives the timer function through its two
// channels. The other two start the whole orchestrator with a recording key backend and a voice
// link whose engine failed to start: events go in through the handle, key strokes come out in the
// log, and WaitingSink wakes the test when a run has finished.
TEST(LiveTimer, WakesAtEachDeadlineAndTakesALaterOneOnceItsOwnPassed) {
  auto [deadline_tx, deadline_rx] = async::unbounded<Instant>();
  auto [command_tx, command_rx] = async::unbounded<OrchestratorCommand>();
  std::jthread timer([rx = std::move(deadline_rx), tx = command_tx]() mutable { run_live_timer(rx, std::move(tx)); });
  for (const auto delay : {3ms, 6ms}) {
    // The second deadline is computed after the first wake has arrived, so the timer never holds
    // two at once here. Only waking too early fails the check; a late wake on a busy machine
    // passes.
    const Instant deadline = Steady::now() + delay;
    ASSERT_EQ(deadline_tx.try_send(deadline), async::TrySend::Sent);
    auto got = command_rx.blocking_recv();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::holds_alternative<command::Wake>(*got));
    EXPECT_GE(Steady::now(), deadline);
  }
  // The jthread joins in its destructor, which runs before deadline_tx is destroyed, so the
  // channel has to be closed here for the timer loop to end.
  deadline_tx.close();
}

// Collects reports from "live-plan"; the test blocks until the run it expects has finished.
class WaitingSink final : public OrchestratorSink {
 public:
  void report(OrchestratorEvent event) override {
    // Reports arrive on another thread than the one waiting, so the count changes only under the
    // lock.
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<RunFinished>(event)) ++finished_;
    changed_.notify_all();
  }
  bool wait_finished(int count) {
    std::unique_lock lock(mutex_);
    // The count is cumulative, so a run that finished before this call is still seen. A stuck run
    // gives false after 10 s instead of a hang.
    return changed_.wait_for(lock, 10s, [&] { return finished_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int finished_ = 0;
};

TEST(OrchestratorLoop, KeyRuleRunsThroughTheInputWorkerAndShutdownJoins) {
  auto log = std::make_shared<keys_inject::RecordingLog>();
  auto sink = std::make_shared<WaitingSink>();
  OrchestratorSetup setup;
  setup.backend = std::make_unique<keys_inject::RecordingBackend>(log);
  setup.voice_source = [](CommandSender tx) { return VoiceEngineInitError{}.link(std::move(tx)); };
  setup.sink = sink;
  auto started = start_orchestrator(std::move(setup));
  ASSERT_TRUE(started.has_value()) << started.error();
  // Held in an optional so the test can destroy the handle at a chosen moment with reset().
  std::optional<OrchestratorHandle> handle(std::move(*started));
  const auto profile = testing::compiled_profile(
      testing::rule_json("r", testing::action("keys.press", R"("keys": "ctrl+c", "hold_ms": 10)") + "," +
                                  testing::action("tts.say", R"("text": "Hola")")),
      R"("input": {"enabled": true})");
  ASSERT_TRUE(handle->send(command::SetProfile{profile}));
  ASSERT_TRUE(handle->send(command::LiveStarted{testing::kLive}));
  ASSERT_TRUE(handle->offer(testing::event_of(EventKind::Follow)));
  ASSERT_TRUE(sink->wait_finished(1));
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"key ctrl down 0x40000", "key c down 0x40000",
                                                    "key c up 0x40000", "key ctrl up 0x0"}));
  EXPECT_EQ(handle->counters().events_in.load(), 1U);
  auto [tx, rx] = async::oneshot<StatusSnapshot>();
  ASSERT_TRUE(handle->send(command::Status{std::move(tx)}));
  // Status is queued before the handle goes away, so once reset() returns the reply must already
  // be there and try_recv needs no wait.
  handle.reset();
  auto snapshot = rx.try_recv();
  ASSERT_TRUE(snapshot.has_value()) << "answered before the shutdown";
  EXPECT_EQ(snapshot->metrics.actions_failed, 1U) << "the speech failed with VOICE_ENGINE_INIT";
  EXPECT_EQ(snapshot->metrics.runs_completed, 1U);
}

TEST(OrchestratorLoop, AbortInputReleasesAHeldKeyWithoutTheOrchestrator) {
  auto log = std::make_shared<keys_inject::RecordingLog>();
  auto sink = std::make_shared<WaitingSink>();
  OrchestratorSetup setup;
  setup.backend = std::make_unique<keys_inject::RecordingBackend>(log);
  setup.voice_source = [](CommandSender tx) { return VoiceEngineInitError{}.link(std::move(tx)); };
  setup.sink = sink;
  auto started = start_orchestrator(std::move(setup));
  ASSERT_TRUE(started.has_value()) << started.error();
  std::optional<OrchestratorHandle> handle(std::move(*started));
  const auto profile = testing::compiled_profile(
      testing::rule_json("r", testing::action("keys.press", R"("keys": "a", "hold_ms": 10000)")),
      R"("input": {"enabled": true})");
  ASSERT_TRUE(handle->send(command::SetProfile{profile}));
  ASSERT_TRUE(handle->send(command::LiveStarted{testing::kLive}));
  ASSERT_TRUE(handle->offer(testing::event_of(EventKind::Follow)));
  // Waits for the key-down line, so that the abort meets a key that is really held.
  ASSERT_TRUE(log->wait_for(1));
  const auto asked = Steady::now();
  handle->abort_input();
  ASSERT_TRUE(log->wait_for(2, 1s));
  // The hold lasts 10000 ms, so a release within 100 ms can only come from the abort.
  EXPECT_LT(Steady::now() - asked, 100ms);
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"key a down 0x0", "key a up 0x0"}));
  ASSERT_TRUE(sink->wait_finished(1)) << "the cancelled job ends its run";
}

}  // namespace
}  // namespace orchestrator_loop_test
}  // namespace qv::live_actions
