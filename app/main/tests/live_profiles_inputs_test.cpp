// Tests of the live profiles' inputs over the agent state, the channel's status and the bus.
#include "main/live_profiles_inputs.hpp"

#include <gtest/gtest.h>

#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "server_state/tests/state_fakes.hpp"

namespace qv::app::main {
namespace live_profiles_inputs_test {
namespace {

using control_channel::ConnectionStatus;
using server_state::document;
using server_state::fetched;

TEST(LiveProfilesInputs, TheLiveActionsFlagFollowsEachNewDocument) {
  async::VirtualClock clock{server_state::kT0, 0};
  async::testing::Loop loop;
  auto fetcher = std::make_shared<server_state::ScriptedFetcher>();
  auto service = std::make_shared<server_state::StateService>(fetcher, clock, nullptr);
  const auto now = live_actions_now(service);
  const auto next = live_actions_changes(*service);
  EXPECT_EQ(now(), std::nullopt) << "no document yet";

  auto waiting = loop.start(next());
  loop.run();
  EXPECT_FALSE(waiting.done());

  // Each refresh's answer, and the flag it brings (none: the wait goes on).
  struct Case {
    const char* what;
    server_state::Answer answer;
    std::optional<bool> flag;
  };
  Case cases[] = {
      {"flag on", fetched(document("s1", R"({"version":"g","count":0})", R"({"live_actions":true})")), true},
      {"same version", fetched(document("s1", R"({"version":"g","count":0})", R"({"live_actions":true})")),
       std::nullopt},
      {"not modified", server_state::not_modified(), std::nullopt},
      {"flag absent", fetched(document("s2")), false},
      {"failure", server_state::http(503), std::nullopt},
      {"flag off", fetched(document("s3", R"({"version":"g","count":0})", R"({"live_actions":false})")), false},
  };
  std::optional<bool> last;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fetcher->answers.push_back(std::move(c.answer));
    static_cast<void>(loop.start(service->refresh(server_state::RefreshTrigger::Interval)));
    loop.run();
    ASSERT_EQ(waiting.done(), c.flag.has_value());
    if (c.flag) {
      EXPECT_EQ(waiting.value(), c.flag);
      last = c.flag;
      waiting = loop.start(next());
      loop.run();
    }
    EXPECT_EQ(now(), last);
  }
}

TEST(LiveProfilesInputs, AConnectCountsOnlyFromNotConnected) {
  async::testing::Loop loop;
  auto [tx, rx] = async::watch<control::StatusMirror>(std::nullopt);
  const auto next = channel_connects(std::move(rx));
  auto waiting = loop.start(next());

  // Each status in turn, and whether it ends the wait as a connect.
  const std::pair<control::StatusMirror, bool> steps[] = {
      {ConnectionStatus{ConnectionStatus::Kind::Connecting, 0}, false},
      {ConnectionStatus{ConnectionStatus::Kind::ConnectedWs, 0}, true},
      {ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 0}, false},
      {ConnectionStatus::offline(1000), false},
      {ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 0}, true},
      {std::nullopt, false},
      {ConnectionStatus{ConnectionStatus::Kind::SessionRevoked, 0}, false},
      {ConnectionStatus{ConnectionStatus::Kind::ConnectedWs, 0}, true},
  };
  int step = 0;
  for (const auto& [status, connects] : steps) {
    SCOPED_TRACE(step++);
    tx.send(status);
    loop.run();
    ASSERT_EQ(waiting.done(), connects);
    if (connects) {
      EXPECT_TRUE(waiting.value());
      waiting = loop.start(next());
      loop.run();
    }
  }
  { auto gone = std::move(tx); }
  loop.run();
  ASSERT_TRUE(waiting.done());
  EXPECT_FALSE(waiting.value()) << "a closed watch ends the task";
}

TEST(LiveProfilesInputs, OnlyProfileChangesWakeThroughLagsUntilTheBusCloses) {
  async::testing::Loop loop;
  auto bus = async::broadcast<control_channel::ServerMessage>(2);
  const auto next = profile_changes(bus.subscribe());
  auto waiting = loop.start(next());
  bus.send(control_channel::SessionEnded{"account_deleted"});
  bus.send(control_channel::UnknownMessage{"other.type"});
  loop.run();
  EXPECT_FALSE(waiting.done()) << "other messages are skipped";
  bus.send(control_channel::ProfilesChanged{});
  loop.run();
  ASSERT_TRUE(waiting.done());
  EXPECT_TRUE(waiting.value());

  // More than the bus holds arrive before the next wait: the lost ones are skipped, the change
  // among those kept still counts.
  for (int i = 0; i < 4; ++i) bus.send(control_channel::UnknownMessage{"other.type"});
  bus.send(control_channel::ProfilesChanged{});
  waiting = loop.start(next());
  loop.run();
  ASSERT_TRUE(waiting.done());
  EXPECT_TRUE(waiting.value());

  waiting = loop.start(next());
  { auto gone = std::move(bus); }
  loop.run();
  ASSERT_TRUE(waiting.done());
  EXPECT_FALSE(waiting.value());
}

}  // namespace
}  // namespace live_profiles_inputs_test
}  // namespace qv::app::main
