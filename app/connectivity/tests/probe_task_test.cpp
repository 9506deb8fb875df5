// tests/probe_task_test.cpp - when the probe loop probes, driven on a virtual clock.
#include "connectivity/probe_task.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::app::connectivity {
namespace probe_task_test {
namespace {

// Runs the real `connectivity_task` on a test loop and a virtual clock and records the monotonic
// time of every probe. `Harness` owns the clock, monitor, loop and task; its scripted probe notes
// the time, asks the script for an outcome and feeds that to the monitor, which in turn decides
// the next wait. Tests call `start` once, move time with `run_until`, and may record outcomes or
// request retries in between to imitate other traffic. The last test leaves the harness aside and
// sends the real health request to a fake cloud. This sink drops the events, as the tests here
// look at probe times and the monitor's state.
class NullSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view /*name*/, const json::Value& /*payload*/) override {}
};

constexpr std::int64_t kWall = 1'700'000'000'000;

// What the scripted probe makes of its n-th call (0-based): an outcome, or none (dropped).
using Script = std::function<std::optional<Outcome>(std::size_t)>;

const Outcome kFailure{.success = false, .detail = "connection refused"};
const Outcome kSuccess{.success = true, .detail = {}};

// The loop over a monitor on a virtual clock, with a scripted probe.
class Harness {
 public:
  Harness() = default;
  // Lambdas held by the task and the problem center capture `this`, so a copied harness would
  // leave them pointing at the old object.
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() {
    if (task_) {
      // An abort takes effect when the loop runs again. The task has to finish here, while the
      // clock, monitor and script it uses still exist.
      task_->abort();
      loop_.run();
      EXPECT_TRUE(task_->done());
    }
  }

  void start(Script script) {
    // The script must be in place before the loop runs, because the first probe happens inside
    // this call, at time 0.
    script_ = std::move(script);
    task_.emplace(loop_.start(connectivity_task(monitor_, [this] { return probe_once(); })));
    loop_.run();
  }

  // Moves time forward to `mono_ms`, stopping at every sleeper's deadline on the way.
  void run_until(std::int64_t mono_ms) {
    for (;;) {
      loop_.run();
      const std::optional<std::int64_t> next = clock_.next_deadline_ms();
      // A deadline equal to the target is not past it, so the clock moves onto it and one more
      // round runs whatever it woke.
      if (!next || *next > mono_ms) {
        clock_.advance(mono_ms - clock_.mono_ms());
        loop_.run();
        return;
      }
      // Stepping from deadline to deadline keeps the recorded times exact. One jump from 0 to
      // 100,000 would let the loop wake late and note the wrong time.
      clock_.advance(*next - clock_.mono_ms());
    }
  }

  [[nodiscard]] const std::vector<std::int64_t>& probes() const { return probes_; }

 protected:
  boost::asio::awaitable<void> probe_once() {
    // Read before the push, so the first call gets index 0.
    const std::size_t index = probes_.size();
    probes_.push_back(clock_.mono_ms());
    // Without an outcome the monitor is left untouched, as if the result had got lost on its way.
    if (const std::optional<Outcome> outcome = script_(index)) {
      monitor_->record(*outcome);
    }
    co_return;
  }

  // Monotonic time starts at 0, so probe times read as offsets from the start of the loop.
  async::VirtualClock clock_{kWall, 0};
  std::shared_ptr<NullSink> sink_ = std::make_shared<NullSink>();
  std::shared_ptr<problems::ProblemCenter> problems_ =
      std::make_shared<problems::ProblemCenter>(sink_, [this] { return clock_.now_ms(); });
  std::shared_ptr<ConnectivityMonitor> monitor_ =
      std::make_shared<ConnectivityMonitor>(clock_, sink_, problems_, async::RetrySchedule([] { return 1.0; }));
  async::testing::Loop loop_;
  Script script_;
  std::vector<std::int64_t> probes_;
  // Declared last and so destroyed first, before the loop and the state that the coroutine refers
  // to.
  std::optional<async::testing::Started<void>> task_;
};

// Inheriting the harness lets these tests reach the clock, loop and monitor directly. The table
// test makes a local harness for each case instead, to begin at time 0 every time.
class ProbeTaskTest : public ::testing::Test, protected Harness {};

TEST(ProbeTask, ProbesFollowTheBackOffAndTheFloor) {
  struct Case {
    std::string name;
    Script script;
    std::int64_t until_ms;
    std::vector<std::int64_t> probes_at;
  };
  // With failures, the waits add up: 0 + 1 = 1, + 2 = 3, + 4 = 7, + 8 = 15, + 16 = 31, then + 30 =
  // 61 and 91 s; the next, at 121 s, lies beyond the end. With dropped outcomes the status stays
  // at attempt 0, always due now, so the 1 s floor alone sets the pace. In the last case the
  // success at 3 s leads to 303 and 603 s.
  const std::vector<Case> cases = {
      {"failures back off 1, 2, 4, 8, 16 then 30 s",
       [](std::size_t) { return std::optional<Outcome>(kFailure); },
       100'000,
       {0, 1'000, 3'000, 7'000, 15'000, 31'000, 61'000, 91'000}},
      {"dropped outcomes are probed once a second, never back to back",
       [](std::size_t) { return std::optional<Outcome>(); },
       3'500,
       {0, 1'000, 2'000, 3'000}},
      {"a success after failures waits 300 s, then probes",
       [](std::size_t n) { return std::optional<Outcome>(n < 2 ? kFailure : kSuccess); },
       700'000,
       {0, 1'000, 3'000, 303'000, 603'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    harness.start(c.script);
    harness.run_until(c.until_ms);
    EXPECT_EQ(harness.probes(), c.probes_at);
  }
}

TEST_F(ProbeTaskTest, OnlineRequestsKeepTheProbeAway) {
  start([](std::size_t) { return std::optional<Outcome>(kSuccess); });
  ASSERT_EQ(probes_, std::vector<std::int64_t>{0});
  // Other requests succeed every 200 s: no 300-second mark finds 300 s without a success.
  for (std::int64_t at = 200'000; at <= 1'000'000; at += 200'000) {
    // Time moves first and the success is recorded after, so at the 600 s mark the newest success
    // is the one from 400 s, 200 s old.
    run_until(at);
    monitor_->record(kSuccess);
  }
  EXPECT_EQ(probes_, std::vector<std::int64_t>{0});
  // Requests stop at 1000 s: the first mark with 300 s of silence probes (marks at 300 s steps).
  run_until(1'500'000);
  // The mark at 1200 s finds a success 200 s old and lets it pass; the one at 1500 s finds 500 s
  // and probes.
  EXPECT_EQ(probes_, (std::vector<std::int64_t>{0, 1'500'000}));
  EXPECT_EQ(monitor_->last_success_ms(), kWall + 1'500'000);
}

TEST_F(ProbeTaskTest, ARetryProbesAtOnceAndOnePendingRetryProbesOnceMore) {
  start([](std::size_t) { return std::optional<Outcome>(kFailure); });
  run_until(20'000);
  ASSERT_EQ(probes_, (std::vector<std::int64_t>{0, 1'000, 3'000, 7'000, 15'000}));
  // The fifth failure, at 15 s, waits 16 s.
  EXPECT_EQ(monitor_->next_retry_mono_ms(), 31'000);

  monitor_->request_retry();
  loop_.run();
  // The last probe ended at 15 s, so the floor has passed and the retry probes without moving the
  // clock.
  EXPECT_EQ(probes_.back(), 20'000);
  EXPECT_EQ(monitor_->failures(), 6U);

  // Two retries right after a probe count as one and wait for the floor.
  monitor_->request_retry();
  monitor_->request_retry();
  run_until(20'999);
  // One millisecond short of 20,000 + 1,000, the floor still holds.
  EXPECT_EQ(probes_.size(), 6U);
  run_until(25'000);
  // Seven, not eight: the two requests gave one probe. The back-off alone would not have probed
  // before 50 s, so the probe at 21 s is due to the retry.
  EXPECT_EQ(probes_.size(), 7U);
  EXPECT_EQ(probes_.back(), 21'000);
}

TEST_F(ProbeTaskTest, AStatusChangeRecomputesTheWaitWithoutAnExtraProbe) {
  start([](std::size_t) { return std::optional<Outcome>(kFailure); });
  run_until(2'000);
  ASSERT_EQ(probes_, (std::vector<std::int64_t>{0, 1'000}));
  // Offline, next retry at 3 s; another request succeeds meanwhile.
  monitor_->record(kSuccess);
  run_until(299'000);
  // The success at 2 s replaces the retry due at 3 s with a check at 302 s, so nothing runs up to
  // 299 s.
  EXPECT_EQ(probes_, (std::vector<std::int64_t>{0, 1'000}));
  // A request fails at 299 s: connecting, retry 1 s later.
  monitor_->record(kFailure);
  run_until(299'999);
  EXPECT_EQ(probes_.size(), 2U);
  run_until(300'000);
  // The probe comes at 299 + 1 = 300 s. Had the loop kept its old wait, it would have slept until
  // 302 s.
  EXPECT_EQ(probes_, (std::vector<std::int64_t>{0, 1'000, 300'000}));
}

TEST_F(ProbeTaskTest, TheWaitIgnoresWallClockJumps) {
  start([](std::size_t) { return std::optional<Outcome>(kFailure); });
  // A day forward would make a wall-clock deadline long overdue, and the later day back would push
  // it far away. The probe still comes at exactly 1,000 ms.
  clock_.set_wall(kWall + 86'400'000);
  run_until(999);
  EXPECT_EQ(probes_.size(), 1U);
  clock_.set_wall(kWall - 86'400'000);
  run_until(1'000);
  EXPECT_EQ(probes_.size(), 2U);
}

// The real probe: a GET of "/healthz" without a token, reported through the observer.
TEST(ProbeHealth, SendsTheHealthRequestAndItsOutcomeReachesTheMonitor) {
  qv::testing::FakeCloud cloud;
  // Two replies are lined up for the two runs: first the failure, then the success that must bring
  // the monitor online.
  cloud.on("GET", "/healthz").reply(503).reply(200, R"({"ok":true})");
  async::Runtime runtime(async::RuntimeOptions{.worker_threads = 2, .blocking_threads = 2});
  auto client = platform::http::ApiClient::create(runtime, {.base_url = cloud.base_url(), .agent_version = "0.1.44153"});
  ASSERT_TRUE(client.has_value());
  async::VirtualClock clock{kWall, 0};
  auto sink = std::make_shared<NullSink>();
  auto problems = std::make_shared<problems::ProblemCenter>(sink, [&clock] { return clock.now_ms(); });
  auto monitor = std::make_shared<ConnectivityMonitor>(clock, sink, problems);
  // Set before `health_probe` takes its copy of the client, so the copy is made from a client that
  // already has the observer.
  client->set_connectivity_observer(make_observer(monitor));
  const Probe probe = health_probe(*client);

  auto run = [&runtime](Probe once) {
    std::promise<void> done;
    // The probe and the promise go in as parameters, not captures: parameters live in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    runtime.spawn([](Probe inner, std::promise<void>& out) -> boost::asio::awaitable<void> {
      co_await inner();
      out.set_value();
    }(std::move(once), done));
    // Waits for the probe to finish, which also keeps `done` alive for as long as the coroutine
    // refers to it.
    done.get_future().get();
  };
  run(probe);
  // The error text proves that the outcome came through the observer, since the probe itself drops
  // the answer.
  EXPECT_EQ(monitor->last_error(), "http 503");
  run(probe);
  EXPECT_TRUE(std::holds_alternative<Online>(monitor->status()));

  const auto requests = cloud.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].target, "/healthz");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

}  // namespace
}  // namespace probe_task_test
}  // namespace qv::app::connectivity
