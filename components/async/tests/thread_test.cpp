// tests/thread_test.cpp - named threads: the OS name and the exception guard.
#include "qv/async/thread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "qv/log/capture_sink.hpp"

namespace qv::async {
namespace thread_test {
namespace {

struct NameCase {
  std::string given;
  std::string kept;
};

class ThreadName : public ::testing::TestWithParam<NameCase> {};

// The limit counts bytes, while the cut must fall between UTF-8 characters. "voz-sintetizarñ" has
// 16 bytes, and its last two are the ñ. Keeping 15 would leave half of it, so the whole letter
// goes and 14 bytes remain.
TEST_P(ThreadName, KeepsAtMostFifteenBytesOfWholeCharacters) {
  EXPECT_EQ(thread_name_for(GetParam().given), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadName,
                         ::testing::Values(NameCase{"sqlite-writer", "sqlite-writer"},
                                           NameCase{"voice-act-synth", "voice-act-synth"},  // exactly 15
                                           NameCase{"voice-act-synthesis", "voice-act-synth"},
                                           NameCase{"voz-sintesís-01", "voz-sintesís-0"},  // 16 bytes
                                           NameCase{"voz-sintetizarñ", "voz-sintetizar"},  // ñ would be cut in half
                                           NameCase{"", ""}));

TEST(Thread, RunsTheBodyUnderItsName) {
  std::string seen;
  // The join makes the write to seen visible before it is read. The given name has 17 bytes, so
  // the thread reports the first 15.
  start_thread("live-input-worker", [&seen] { seen = current_thread_name(); }).join();
  EXPECT_EQ(seen, "live-input-work");
}

TEST(Thread, EscapingExceptionIsLoggedNotThrown) {
  qv::log::ScopedCapture capture;
  // An exception that leaves a std::thread body ends the whole process through std::terminate.
  // Getting past this join shows that it was caught inside the thread.
  start_thread("voice-plan", [] { throw std::runtime_error("modelo ausente"); }).join();
  // A thrown int has no what() to read, so the log can give only a fixed text as its error.
  start_thread("voice-synth", [] { throw 7; }).join();
  const auto events = capture.sink().events_with_key("thread.panicked");
  // Each thread is joined before the next one starts, so the two events have a fixed order and can
  // be checked by index.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].level, qv::log::Level::Error);
  EXPECT_EQ(events[0].text("thread"), "voice-plan");
  EXPECT_EQ(events[0].text("error"), "modelo ausente");
  EXPECT_EQ(events[1].text("thread"), "voice-synth");
  EXPECT_EQ(events[1].text("error"), "unknown exception");
}

TEST(Thread, BodyTakingAStopTokenIsStoppedOnDestruction) {
  bool stopped = false;
  {
    // The mutex and condition variable are local to the body, and the predicate stays false, so
    // only a stop request can end the wait. Leaving the block destroys the thread object, which
    // must request the stop and then join, or the body would wait forever.
    auto thread = start_thread("live-timer", [&stopped](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any cv;
      std::unique_lock lock(mutex);
      stopped = cv.wait(lock, stop, [] { return false; }) == false && stop.stop_requested();
    });
  }
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace thread_test
}  // namespace qv::async
