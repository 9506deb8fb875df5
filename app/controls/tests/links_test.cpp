// tests/links_test.cpp - the settings push into the local API, the server messages and the owner
// change, on fakes of the control channel's bus and notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/services/links.hpp"
#include "controls_fixture.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::controls {
namespace links_test {
namespace {

using namespace testing;
using control_channel::ServerMessage;
using control_channel::SettingsChanged;
using auth::testing::cloud_error_body;

// These tests run the three links of the settings service on fakes: server messages that start
// fetches, stored updates that are pushed to local API listeners, and owner-change notices that
// clear the copies. Server messages and notices are buffered first and the bus is closed, so each
// link drains them and ends by itself. The push link has no such end here and is spawned, then
// aborted. Results are read from the recorded requests, the log, the hub and the cache.
class LinksTest : public ControlsFixture {
 protected:
  // Sends `messages` on a bus, closes it and runs the link to its end.
  void run_server_link(const std::vector<ServerMessage>& messages, std::size_t capacity = 64) {
    auto bus = async::broadcast<ServerMessage>(capacity);
    auto receiver = bus.subscribe();
    // Nothing receives while these sends run, so a capacity below the number of messages makes the
    // receiver lose the oldest ones.
    for (const ServerMessage& message : messages) bus.send(message);
    { auto closing = std::move(bus); }
    run(server_messages_link(std::move(receiver), service_));
  }
};

TEST_F(LinksTest, SettingsChangedFetchesUnlessTheCachedVersionIsTheSame) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  cloud_.on("GET", controls_path(kOtherGame)).reply(200, answer(kOtherGame, std::nullopt));
  run(service_->refresh(uuid(kGame)));
  run(service_->refresh(uuid(kOtherGame)));
  // Drops the two seeding requests from the record, so the list checked below holds only what the
  // link caused.
  sent();

  const std::string third = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5d";
  cloud_.on("GET", controls_path(third)).reply(200, answer(third, "t1"));
  // "v1" equals the cached version and Ping names no game, so neither fetches. "v1 " differs by
  // its trailing space, the other game is cached without a version and the third is not cached, so
  // these three fetch, in message order.
  run_server_link({SettingsChanged{uuid(kGame), "v1"}, control_channel::Ping{}, SettingsChanged{uuid(kGame), "v1 "},
                   SettingsChanged{uuid(kOtherGame), "v1"}, SettingsChanged{uuid(third), "t1"}});
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET " + controls_path(kGame), "GET " + controls_path(kOtherGame),
                                              "GET " + controls_path(third)}));
  EXPECT_EQ(cached_version(third), "t1");
}

TEST_F(LinksTest, ALaggingReceiverLogsWhatItLost) {
  cloud_.on("GET", "/v1/games/*").reply(404, cloud_error_body("GAME_NOT_FOUND"));
  // Four messages on a bus of two: the first two pings are lost, the last ping and the settings
  // change remain. The change is still handled after the lag, and its 404 gives the one failed
  // refresh counted below.
  run_server_link({control_channel::Ping{}, control_channel::Ping{}, control_channel::Ping{},
                   SettingsChanged{uuid(kGame), "v1"}},
                  2);
  const auto lagged = log_.sink().events_with_key("controls.server_lagged");
  ASSERT_EQ(lagged.size(), 1u);
  EXPECT_EQ(lagged[0].field("lost"), log::FieldValue(std::uint64_t{2}));
  EXPECT_EQ(log_.count("controls.refresh_failed"), 1u);
}

TEST_F(LinksTest, StoresReachTheGamesOnlyWithANewSettingsVersion) {
  local_api::LocalApiState state{{}, {}, {}};
  ASSERT_TRUE(state.settings_source.set(service_));
  auto hub = state.hub.subscribe();
  // Both subscriptions exist before the first store, so no update or push can be missed. The
  // callback holds `state` by reference, so the link must end before this test returns.
  const async::TaskHandle link =
      runtime_.spawn(settings_push_link(service_->subscribe_updates(), [&state](const text::Uuid& game) {
        local_api::publish_settings_updated(state, game);
      }));
  const auto store = [this](std::string_view game, std::optional<std::string> version) {
    cloud_.on("GET", controls_path(game)).reply(200, answer(game, std::move(version)));
    run(service_->refresh(uuid(game)));
  };
  // The next message the games get, as "game version".
  const auto next_push = [&] {
    auto item = run(hub.recv());
    const auto& game = std::get<local_api::hub::GameMessage>(std::get<local_api::HubMessage>(item));
    const json::Value data = json::Value::parse(game.text)["data"];
    // A UUID's text has 36 characters; from 34 on, its last two remain, enough to tell the games
    // apart.
    return data["game_id"].get<std::string>().substr(34) + " " + data["settings_version"].get<std::string>();
  };

  store(kGame, "v1");
  EXPECT_EQ(next_push(), "5b v1");
  store(kGame, "v1");
  store(kOtherGame, std::nullopt);
  store(kGame, "v2");
  EXPECT_EQ(next_push(), "5b v2");  // the same version and a document without one pushed nothing
  store(kOtherGame, "v2");
  EXPECT_EQ(next_push(), "5c v2");
  // Waiting after the abort makes sure the link can push nothing more when the hub is checked for
  // leftovers.
  link.abort();
  link.wait();
  EXPECT_FALSE(hub.try_recv().has_value());
}

TEST_F(LinksTest, EveryOwnerChangeNoticeClearsTheCopies) {
  cloud_.on("GET", controls_path(kGame)).reply(200, answer(kGame, "v1"));
  // Gives the service a copy to lose; without it the checks below would hold even if no notice
  // were handled.
  run(service_->refresh(uuid(kGame)));
  struct Notice {};
  auto notices = async::broadcast<Notice>(1);
  auto receiver = notices.subscribe();
  notices.send(Notice{});
  notices.send(Notice{});  // the first is lost: the lag counts as a notice
  { auto closing = std::move(notices); }
  run(owner_change_link(std::move(receiver), service_));
  EXPECT_FALSE(service_->settings(uuid(kGame)).has_value());
  EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace links_test
}  // namespace qv::app::controls
