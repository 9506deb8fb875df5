// Tests of the process-wide sink: routing, field kinds and restoring the previous sink.
#include "qv/log/log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "qv/log/capture_sink.hpp"

namespace qv::log {
namespace log_test {
namespace {

// Logs through one Target and reads the events back from a ScopedCapture, which acts as the
// process-wide sink while it lives. Each test installs its own capture before logging, since an
// event goes to the sink in place at that moment.
constexpr Target kLog{"tests.log"};

TEST(Log, EventsReachTheInstalledSinkWithTheirTypedFields) {
  ScopedCapture capture;
  kLog.warn("db.write_queue_full", {{"queue", 1024}, {"path", "agent.db"}, {"dropped", true},
                                     {"ratio", 0.5}, {"missing", nullptr}, {"big", std::uint64_t{1} << 63}});

  const std::vector<CapturedEvent> events = capture.events();
  // Stops the test here on a wrong count, before events[0] is read.
  ASSERT_EQ(events.size(), 1u);
  const CapturedEvent& e = events[0];
  EXPECT_EQ(e.level, Level::Warn);
  EXPECT_EQ(e.target, "tests.log");
  EXPECT_EQ(e.key, "db.write_queue_full");
  // The int literal 1024 arrives widened to std::int64_t, so the comparison must name that type.
  EXPECT_EQ(e.field("queue"), FieldValue{std::int64_t{1024}});
  EXPECT_EQ(e.text("path"), "agent.db");
  EXPECT_EQ(e.field("dropped"), FieldValue{true});
  EXPECT_EQ(e.field("ratio"), FieldValue{0.5});
  EXPECT_EQ(e.field("missing"), FieldValue{nullptr});
  EXPECT_EQ(e.field("big"), FieldValue{std::uint64_t{1} << 63});
  // A missing field gives an empty optional, unlike "missing", which is present and holds null.
  EXPECT_FALSE(e.field("absent").has_value());
}

TEST(Log, ScopedCaptureRestoresThePreviousSink) {
  ScopedCapture outer;
  {
    // Leaving this block destroys inner, which puts outer back as the sink for the next event.
    ScopedCapture inner;
    kLog.info("inner.event");
    EXPECT_EQ(inner.count("inner.event"), 1u);
  }
  kLog.info("outer.event");
  EXPECT_EQ(outer.count("inner.event"), 0u);
  EXPECT_EQ(outer.count("outer.event"), 1u);
}

TEST(Log, ManyThreadsLogWithoutLosingEvents) {
  ScopedCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) kLog.debug("tests.tick", {{"i", i}});
    });
  }
  // Joining first makes the count final, and no thread can still be logging when capture is
  // destroyed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(capture.count("tests.tick"), 8u * 500u);
}

TEST(Log, LevelNamesAreUpperCase) {
  EXPECT_EQ(level_name(Level::Trace), "TRACE");
  EXPECT_EQ(level_name(Level::Debug), "DEBUG");
  EXPECT_EQ(level_name(Level::Info), "INFO");
  EXPECT_EQ(level_name(Level::Warn), "WARN");
  EXPECT_EQ(level_name(Level::Error), "ERROR");
}

}  // namespace
}  // namespace log_test
}  // namespace qv::log
