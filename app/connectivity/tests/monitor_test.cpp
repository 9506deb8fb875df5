// tests/monitor_test.cpp - outcome sequences, the back-off, the problem and the events.
#include "connectivity/monitor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connectivity/commands/connectivity_commands.hpp"
#include "qv/async/virtual_clock.hpp"

namespace qv::app::connectivity {
namespace monitor_test {
namespace {

// Drives a `ConnectivityMonitor` by hand, without the probe loop, and checks the status,
// deadlines, problem and UI events that follow from a sequence of outcomes. The fixture ties the
// monitor and the problem center to one virtual clock and one recording sink, so time moves when a
// test advances it. The sink flattens what it is given to "name payload" text, which the tests
// filter by event name and compare as strings. Because both the clock and the back-off factor are
// fixed, the expected times are exact numbers.
class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    events.push_back(std::string(name) + " " + json::to_text(payload));
  }
  std::mutex mutex_;
  std::vector<std::string> events;
};

constexpr std::int64_t kWall = 1'700'000'000'000;

struct MonitorFixture : ::testing::Test {
  // The monotonic clock starts at 50, far from the wall time, so a deadline taken from the wrong
  // clock shows up at once.
  async::VirtualClock clock{kWall, 50};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Members are built in declaration order: the clock and the sink must stand above the objects
  // that use them.
  std::shared_ptr<problems::ProblemCenter> problems =
      std::make_shared<problems::ProblemCenter>(sink, [this] { return clock.now_ms(); });
  // A constant factor of 1.0 gives the plain delays of 1, 2, 4, 8, 16 and 30 s, with no random
  // part.
  ConnectivityMonitor monitor{clock, sink, problems, async::RetrySchedule([] { return 1.0; })};

  std::vector<std::string> connectivity_events() {
    std::vector<std::string> out;
    for (const auto& event : sink->events) {
      if (event.starts_with("connectivity:changed ")) {
        // 21 is the length of the prefix including its space, which leaves the bare JSON payload.
        out.push_back(event.substr(21));
      }
    }
    return out;
  }
  bool unreachable() {
    const auto list = problems->snapshot();
    // Looks at the first listed problem, which is enough while the monitor is the sole source of
    // problems in these tests.
    return !list.empty() && list.front().kind == problems::ProblemKind::ApiUnreachable;
  }
};

TEST_F(MonitorFixture, StartsConnectingWithTheCreationTime) {
  // The first retry time equals the creation time, so a probe is due at once.
  EXPECT_EQ(json::to_text(status_json(monitor.status())),
            R"({"state":"connecting","attempt":0,"next_retry_ms":1700000000000})");
  EXPECT_EQ(monitor.last_success_ms(), 0);
}

TEST_F(MonitorFixture, FailuresBackOffGoOfflineAndASuccessComesBack) {
  struct Step {
    bool success;
    std::int64_t advance_ms;
    std::string event;  // empty: none expected
    bool unreachable;
  };
  // Worked times, as offsets from `kWall`: the first failure comes at 20 ms and retries at 20 +
  // 1000 = 1020. The second comes at 1020, turns offline and retries at 3020. The later ones at
  // 2020 add 4, 8, 16 and then 30 s, while since_ms stays at 1020. The ninth step repeats the 30 s
  // delay and still sends an event, although its payload equals the one before.
  const Step steps[] = {
      {true, 0, R"({"since_ms":1700000000000,"state":"online"})", false},
      {true, 10, "", false},
      {false, 10, R"({"attempt":1,"next_retry_ms":1700000001020,"state":"connecting"})", false},
      {false, 1000, R"({"next_retry_ms":1700000003020,"since_ms":1700000001020,"state":"offline"})", true},
      {false, 1000, R"({"next_retry_ms":1700000006020,"since_ms":1700000001020,"state":"offline"})", true},
      {false, 0, R"({"next_retry_ms":1700000010020,"since_ms":1700000001020,"state":"offline"})", true},
      {false, 0, R"({"next_retry_ms":1700000018020,"since_ms":1700000001020,"state":"offline"})", true},
      {false, 0, R"({"next_retry_ms":1700000032020,"since_ms":1700000001020,"state":"offline"})", true},
      {false, 0, R"({"next_retry_ms":1700000032020,"since_ms":1700000001020,"state":"offline"})", true},
      {true, 5, R"({"since_ms":1700000002025,"state":"online"})", false},
  };
  std::size_t seen = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    clock.advance(step.advance_ms);
    monitor.record({.success = step.success, .detail = step.success ? "" : "http 503"});
    const auto events = connectivity_events();
    // A success while already online changes nothing the user sees, so no event may appear.
    if (step.event.empty()) {
      EXPECT_EQ(events.size(), seen) << "step " << i;
    } else {
      ASSERT_EQ(events.size(), seen + 1) << "step " << i;
      EXPECT_EQ(events.back(), step.event) << "step " << i;
    }
    seen = events.size();
    // One failure is not enough to raise the problem; the second raises it and the next success
    // clears it.
    EXPECT_EQ(unreachable(), step.unreachable) << "step " << i;
  }
  EXPECT_EQ(monitor.failures(), 0U);
  EXPECT_EQ(monitor.last_error(), std::nullopt);
  EXPECT_EQ(monitor.last_success_ms(), clock.now_ms());
}

TEST_F(MonitorFixture, RetryDeadlinesFollowTheMonotonicClockNotTheWallClock) {
  monitor.record({.success = false, .detail = "http 503"});
  EXPECT_EQ(monitor.last_error(), "http 503");
  EXPECT_EQ(monitor.next_retry_mono_ms(), 50 + 1000);
  // The wall clock goes back an hour while the monotonic one stays at 50, so the second deadline
  // is 50 + 2000 whatever the wall says.
  clock.set_wall(kWall - 3'600'000);
  monitor.record({.success = false, .detail = "timeout"});
  EXPECT_EQ(monitor.next_retry_mono_ms(), 50 + 2000);
  EXPECT_EQ(monitor.failures(), 2U);
}

TEST_F(MonitorFixture, TheObserverForwardsOutcomes) {
  // `make_observer` is given a shared pointer, and the fixture's own monitor is a plain member, so
  // this test builds a second one.
  auto shared = std::make_shared<ConnectivityMonitor>(clock, sink, problems, async::RetrySchedule([] { return 1.0; }));
  auto observer = make_observer(shared);
  observer->on_failure("connection refused");
  EXPECT_EQ(shared->last_error(), "connection refused");
  observer->on_success();
  EXPECT_TRUE(std::holds_alternative<Online>(shared->status()));
}

TEST_F(MonitorFixture, CommandsAnswerTheStatusAndLeaveOneRetryPending) {
  monitor.record({.success = false, .detail = "http 502"});
  auto status = connectivity_status(monitor);
  ASSERT_TRUE(status.has_value());
  // The command answer keeps the declared key order, unlike the events above, whose keys come out
  // sorted.
  EXPECT_EQ(json::to_text(*status), R"({"state":"connecting","attempt":1,"next_retry_ms":1700000001000})");

  // Nothing is pending before a retry is asked for, so the later hit can come from the commands
  // alone.
  EXPECT_FALSE(select_try(monitor.retry_signal()).has_value());
  EXPECT_EQ(connectivity_retry(monitor), json::Value(nullptr));
  EXPECT_EQ(connectivity_retry(monitor), json::Value(nullptr));
  EXPECT_TRUE(select_try(monitor.retry_signal()).has_value());
  // The two requests were merged into one signal, and the first take used it up.
  EXPECT_FALSE(select_try(monitor.retry_signal()).has_value());
  // Asking for a retry is not an outcome, so the failure count stays at 1.
  EXPECT_EQ(monitor.failures(), 1U);
}

}  // namespace
}  // namespace monitor_test
}  // namespace qv::app::connectivity
