// tests/state_triggers_test.cpp - when the agent state is fetched, on the virtual clock: the session
// debounce, a change of user, push coalescing, the periodic refresh and a wake from sleep.
#include "server_state/services/state_triggers.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/log/capture_sink.hpp"
#include "state_fakes.hpp"

namespace qv::app::server_state {
namespace state_triggers_test {
namespace {

struct Fixture {
  explicit Fixture(std::optional<std::string> user) {
    auto [tx, rx] = async::unbounded<std::optional<std::string>>();
    users.emplace(std::move(tx));
    for (int i = 0; i < 20; ++i) fetcher->answers.push_back(fetched(document(std::string("v").append(std::to_string(i)))));
    running.emplace(loop.start(run_state_triggers(
        StateTriggers{service, &clock, std::move(user), std::move(rx), bus.subscribe(), TriggerTimes{}})));
    loop.run();
  }
  ~Fixture() {
    if (running && !running->done()) running->abort();
    loop.run();
  }
  // Moves time on in steps no longer than the ticker's period, as a running computer does.
  void advance(std::int64_t ms) {
    for (std::int64_t step = 0; step < ms;) {
      const std::int64_t next = std::min<std::int64_t>(ms - step, 60'000);
      clock.advance(next);
      loop.run();
      step += next;
    }
  }
  std::size_t fetches() const { return fetcher->etags.size(); }
  std::vector<std::string> triggers() {
    std::vector<std::string> out;
    for (const auto& event : logs.sink().events_with_key("state.refreshed")) out.push_back(event.text("trigger"));
    return out;
  }

  async::VirtualClock clock{kT0, 0};
  async::testing::Loop loop;
  log::ScopedCapture logs;
  std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
  std::shared_ptr<StateService> service = std::make_shared<StateService>(fetcher, clock, nullptr);
  async::BroadcastSender<control_channel::ServerMessage> bus = async::broadcast<control_channel::ServerMessage>(64);
  std::optional<async::QueueSender<std::optional<std::string>>> users;
  std::optional<async::testing::Started<void>> running;
};

control_channel::ServerMessage update_available() {
  return *control_channel::decode_envelope(
      R"({"v":1,"type":"agent.update_available","id":"u","data":{"version":"0.2.0","pub_date":"d"}})");
}

TEST(StateTriggers, ASignedInUserIsFetchedTwoSecondsLaterAndAPushDuringTheWaitAddsNothing) {
  Fixture f("u1");
  f.bus.send(update_available());
  f.loop.run();
  f.advance(1'999);
  EXPECT_EQ(f.fetches(), 0U);
  f.advance(1);
  EXPECT_EQ(f.triggers(), (std::vector<std::string>{"session"}));
  f.advance(10'000);
  EXPECT_EQ(f.fetches(), 1U);
  f.bus.send(update_available());
  f.loop.run();
  f.advance(2'000);
  EXPECT_EQ(f.triggers(), (std::vector<std::string>{"session", "push"}));
}

TEST(StateTriggers, AnotherUserClearsTheCacheAndNobodySignedInFetchesNothing) {
  Fixture f("u1");
  f.advance(2'000);
  ASSERT_TRUE(f.service->state_snapshot().has_value());
  static_cast<void>(f.users->try_send(std::string("u2")));
  f.loop.run();
  EXPECT_FALSE(f.service->status(std::nullopt).state_version.has_value());
  EXPECT_EQ(f.service->status(std::nullopt).fetched_at_ms, 0);
  f.advance(2'000);
  EXPECT_EQ(f.triggers(), (std::vector<std::string>{"session", "session"}));
  static_cast<void>(f.users->try_send(std::nullopt));
  f.advance(1'800'000);
  EXPECT_EQ(f.fetches(), 2U);
}

TEST(StateTriggers, ThePeriodicRefreshAndAWakeFromSleep) {
  Fixture f("u1");
  f.advance(2'000);
  f.advance(1'800'000);
  EXPECT_EQ(f.triggers(), (std::vector<std::string>{"session", "interval"}));
  f.clock.set_wall(f.clock.now_ms() + 600'000);  // ten minutes asleep: the monotonic clock stood still
  f.advance(60'000);
  EXPECT_EQ(f.logs.sink().events_with_key("state.resumed").size(), 1U);
  f.advance(2'000);
  EXPECT_EQ(f.triggers(), (std::vector<std::string>{"session", "interval", "resume"}));
}

TEST(StateTriggers, EndsWhenTheBusCloses) {
  Fixture f(std::nullopt);
  f.bus = async::broadcast<control_channel::ServerMessage>(1);
  f.loop.run();
  EXPECT_TRUE(f.running->returned());
}

}  // namespace
}  // namespace state_triggers_test
}  // namespace qv::app::server_state
