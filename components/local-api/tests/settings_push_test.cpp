// Tests of the settings announcement: the source's settings go to the game's connections only
// when their version changed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "qv/local_api/settings_source.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::local_api {
namespace settings_push_test {
namespace {

using testing::uuid;

// A settings source whose contents the test edits directly through `games`; a game not in the map
// counts as not cached.
class MapSource final : public SettingsSource {
 public:
  std::optional<GameSettings> settings(const text::Uuid& game_id) const override {
    const auto found = games.find(game_id);
    if (found == games.end()) return std::nullopt;
    return found->second;
  }
  // Does nothing, so settings change only when a test changes them.
  void refresh_if_stale(const text::Uuid&) override {}

  std::map<text::Uuid, GameSettings> games;
};

const text::Uuid kGame = uuid("0190a000-0000-7000-8000-00000000000a");
const text::Uuid kOther = uuid("0190a000-0000-7000-8000-00000000000b");

class SettingsPush : public ::testing::Test {
 protected:
  // The game messages sent since the last call, as "game text".
  std::vector<std::string> pushed() {
    std::vector<std::string> out;
    // Empties the receiver, so each call returns only what came after the previous one. Items that
    // are not game messages are dropped here.
    while (auto item = hub_.try_recv()) {
      if (const auto* message = std::get_if<HubMessage>(&*item)) {
        if (const auto* game = std::get_if<hub::GameMessage>(message)) {
          // A UUID's text has 36 characters, so this keeps the last two: "0a" for `kGame` and "0b"
          // for `kOther`.
          out.push_back(game->game_id.to_string().substr(34) + " " + game->text);
        }
      }
    }
    return out;
  }

  log::ScopedCapture log_;
  LocalApiState state_{{}, {}, {}};
  // Subscribes while the fixture is built, before a test publishes anything. It needs `state_`,
  // which is therefore declared above it.
  async::BroadcastReceiver<HubMessage> hub_ = state_.hub.subscribe();
  std::shared_ptr<MapSource> source_ = std::make_shared<MapSource>();
};

TEST_F(SettingsPush, OnlyANewVersionIsAnnounced) {
  publish_settings_updated(state_, kGame);  // no source yet
  ASSERT_TRUE(set_settings_source(state_, source_));
  EXPECT_FALSE(set_settings_source(state_, std::make_shared<MapSource>()));  // the first one stays
  EXPECT_EQ(log_.count("local_api.settings.already_set"), 1u);
  EXPECT_EQ(state_.settings_source.get(), source_);
  publish_settings_updated(state_, kGame);  // the game is not cached
  EXPECT_TRUE(pushed().empty());

  // Settings without a version can't be compared with earlier ones, and no message is expected for
  // them.
  source_->games[kGame] = GameSettings{std::nullopt, {{"speed", 2}}};
  publish_settings_updated(state_, kGame);  // no version
  // The keys are given as speed, a; the announced text has them sorted.
  source_->games[kGame] = GameSettings{"v1", {{"speed", 3}, {"a", true}}};
  publish_settings_updated(state_, kGame);
  publish_settings_updated(state_, kGame);  // the same version again
  // The last version is remembered for each game separately, so "v1" is new for this one.
  source_->games[kOther] = GameSettings{"v1", json::Value::object()};
  publish_settings_updated(state_, kOther);  // the same version, another game
  source_->games[kGame] = GameSettings{"v2", json::Value::object()};
  publish_settings_updated(state_, kGame);

  // Of the publishes since the check above, only three are announced: the first "v1" of each game
  // and the "v2".
  EXPECT_EQ(pushed(), (std::vector<std::string>{
                          R"(0a {"data":{"game_id":"0190a000-0000-7000-8000-00000000000a","settings":{"a":true,"speed":3},)"
                          R"("settings_version":"v1"},"type":"config_updated"})",
                          R"(0b {"data":{"game_id":"0190a000-0000-7000-8000-00000000000b","settings":{},)"
                          R"("settings_version":"v1"},"type":"config_updated"})",
                          R"(0a {"data":{"game_id":"0190a000-0000-7000-8000-00000000000a","settings":{},)"
                          R"("settings_version":"v2"},"type":"config_updated"})"}));
  const auto lines = log_.sink().events_with_key("local_api.settings.updated");
  // One log line for each announcement and none for the publishes that sent nothing.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text("game_id"), "0190a000-0000-7000-8000-00000000000a");
  EXPECT_EQ(lines[2].text("settings_version"), "v2");
}

TEST_F(SettingsPush, AVersionDroppedAndBroughtBackIsAnnouncedAgain) {
  // Sets the source on the state directly, without `set_settings_source`.
  ASSERT_TRUE(state_.settings_source.set(source_));
  source_->games[kGame] = GameSettings{"v1", json::Value::object()};
  publish_settings_updated(state_, kGame);
  // The game is still cached but has lost its version. This sends nothing, yet it makes the state
  // forget that "v1" was announced.
  source_->games[kGame] = GameSettings{std::nullopt, json::Value::object()};
  publish_settings_updated(state_, kGame);
  source_->games[kGame] = GameSettings{"v1", json::Value::object()};
  publish_settings_updated(state_, kGame);
  // The first and the last publish; without the step between them the second "v1" would count as
  // unchanged.
  EXPECT_EQ(pushed().size(), 2u);
}

}  // namespace
}  // namespace settings_push_test
}  // namespace qv::local_api
