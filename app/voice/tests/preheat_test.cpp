// tests/preheat_test.cpp - the delayed preheat on the virtual clock, its outcomes and its stop.
#include "voice/preheat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fakes/runtime_fixture.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::voice {
namespace preheat_test {
namespace {

using voice_runtime::fakes::RuntimeFixture;

// Preheats runs its delay on the virtual clock and reports through the callback, which counts the
// report and releases the waiting test. Tests then call stop() before they read logs and counters.
// Member order matters: preheats_ is declared last, so it is destroyed first, while the clock,
// folder, promise and counter it uses still exist.
class PreheatTest : public ::testing::Test {
 protected:
  // Starts a preheat and waits until it reported the status.
  void preheat_and_wait(const VoicePrefs& prefs, unsigned delay_s) {
    preheats_.spawn(runtime_, prefs, delay_s);
    // With a delay of 3 the clock first moves 2999 ms and the thread must be asleep again with
    // nothing reported; the last millisecond releases it. A delay of 0 has no sleep to wait for.
    if (delay_s > 0) {
      ASSERT_TRUE(clock_.wait_for_thread_sleepers(1));
      clock_.advance(static_cast<std::int64_t>(delay_s) * 1000 - 1);
      ASSERT_TRUE(clock_.wait_for_thread_sleepers(1));
      EXPECT_EQ(reports_, 0) << "nothing before the delay has passed";
      clock_.advance(1);
    }
    // A promise hands out its future once, so a test can call this helper a single time. The 30
    // seconds are real time and bound a hang.
    ASSERT_EQ(reported_.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }

  async::VirtualClock clock_;
  RuntimeFixture fixture_;
  RuntimeHandle runtime_ = fixture_.start();
  std::promise<void> reported_;
  std::atomic<int> reports_{0};
  Preheats preheats_{clock_, fixture_.root.path(), [this](voice_runtime::VoiceRuntime&) {
                       // A second set_value would throw, so just the first report fulfils the
                       // promise; later ones still raise the count that tests compare with 1.
                       if (reports_.fetch_add(1) == 0) reported_.set_value();
                     }};
};

TEST_F(PreheatTest, TheReaderOffOnlyLogsAfterTheDelayAndReportsTheStatus) {
  log::ScopedCapture logs;
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.reader.enabled = false;
  preheat_and_wait(prefs, 3);
  preheats_.stop();
  const auto off = logs.sink().events_with_key("voice.preheat.reader_off");
  ASSERT_EQ(off.size(), 1U);
  EXPECT_EQ(off[0].text("lang"), "es");
  EXPECT_FALSE(off[0].text("device").empty());
  EXPECT_EQ(fixture_.engines->loads, 0);
  EXPECT_EQ(reports_, 1);
}

TEST_F(PreheatTest, AMissingPackLoadsNothing) {
  log::ScopedCapture logs;
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.reader.enabled = true;
  preheat_and_wait(prefs, 0);
  preheats_.stop();
  EXPECT_EQ(logs.count("voice.preheat.no_models"), 1U);
  EXPECT_EQ(fixture_.engines->loads, 0);
}

TEST_F(PreheatTest, AReadyPackIsRenderedOnceAndLeavesTheEngineLoaded) {
  voice_runtime::fakes::install_spanish_pack(fixture_.root.path());
  // The fixture's first runtime started before the pack was on disk. The old handle is dropped
  // first, because a plain assignment would start the new runtime while the old one was still
  // held.
  runtime_.reset();
  runtime_ = fixture_.start();
  log::ScopedCapture logs;
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.reader.enabled = true;
  preheat_and_wait(prefs, 0);
  preheats_.stop();
  EXPECT_EQ(logs.count("voice.preheat.done"), 1U) << "loads " << fixture_.engines->loads;
  EXPECT_EQ(fixture_.engines->loads, 1);
  EXPECT_TRUE(runtime_->engine_pool()->is_loaded(voice_core::Lang::Es, voice_core::Quality::Fast));
}

TEST_F(PreheatTest, ARenderFailureIsLoggedAndTheStatusIsStillReported) {
  voice_runtime::fakes::install_spanish_pack(fixture_.root.path());
  // The hook is in place before the restart, so the engine made for the preheat carries the
  // failure.
  fixture_.engines->configure = [](voice_runtime::fakes::FakeEngine& engine) {
    engine.fail_with = voice_core::VoiceError(voice_core::Code::Synthesis, "motor roto");
  };
  runtime_.reset();
  runtime_ = fixture_.start();
  log::ScopedCapture logs;
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.reader.enabled = true;
  preheat_and_wait(prefs, 0);
  preheats_.stop();
  const auto failed = logs.sink().events_with_key("voice.preheat.failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_NE(failed[0].text("error").find("motor roto"), std::string::npos);
  EXPECT_EQ(logs.count("voice.preheat.done"), 0U);
  EXPECT_EQ(reports_, 1);
  EXPECT_TRUE(runtime_->engine_pool()->is_loaded(voice_core::Lang::Es, voice_core::Quality::Fast))
      << "the engine stays loaded for the reader";
}

TEST_F(PreheatTest, StopDuringTheDelaySkipsTheRenderAndLaterSpawnsStartNothing) {
  log::ScopedCapture logs;
  preheats_.spawn(runtime_, VoicePrefs::defaults(), 3);
  ASSERT_TRUE(clock_.wait_for_thread_sleepers(1));
  preheats_.stop();
  // With no delay this spawn would report at once if it were accepted, so a zero count shows that
  // stop() also holds for later spawns.
  preheats_.spawn(runtime_, VoicePrefs::defaults(), 0);
  preheats_.stop();
  EXPECT_EQ(reports_, 0);
  EXPECT_EQ(logs.count("voice.preheat.reader_off"), 0U);
}

}  // namespace
}  // namespace preheat_test
}  // namespace qv::app::voice
