// Tests of the adapters the local API stands on: game sessions in the live registry, cached
// configurations, and the live, capture and control-channel status.
#include <gtest/gtest.h>

#include "control/services/config_cache.hpp"
#include "local_api/adapters/configs.hpp"
#include "local_api/adapters/sessions.hpp"
#include "local_api/adapters/status.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::local_api {
namespace adapters_test {
namespace {

namespace la = qv::local_api;
using tiktok_capture::CaptureState;

constexpr std::int64_t kT0 = 1'767'225'600'000;

text::Uuid uuid(const char* text) { return *text::Uuid::parse_canonical(text); }

class RegistryAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    registry_ = std::make_shared<control::LiveRegistry>(*database_, std::make_shared<control_channel::Outbox>(), clock_);
  }

  testing::TempFolder folder_{"local-api-adapters"};
  async::Runtime runtime_;
  async::VirtualClock clock_{kT0, 0};
  std::optional<db::Database> database_;
  std::shared_ptr<control::LiveRegistry> registry_;
  const text::Uuid live_ = uuid("0190a000-0000-7000-8000-00000000000a");
  const text::Uuid game_ = uuid("0190b000-0000-7000-8000-000000000001");
  const text::Uuid local_1_ = uuid("0190d000-0000-7000-8000-000000000001");
};

TEST_F(RegistryAdaptersTest, SessionsOpenOnlyInALiveAndAReopenReplacesTheFirst) {
  log::ScopedCapture capture;
  RegistrySessionStore sessions(registry_);
  sessions.open(local_1_, live_, game_, la::GamePlatform::Gta);
  ASSERT_EQ(capture.sink().events_with_key("local_api.session.no_live").size(), 1U);
  EXPECT_EQ(capture.sink().events_with_key("local_api.session.no_live")[0].text("game_id"), game_.to_string());
  sessions.close(local_1_, kT0);  // nothing was opened: nothing to end
  EXPECT_TRUE(registry_->game_sessions().empty());

  registry_->begin_live(live_, "room", "host", false, kT0);
  sessions.open(local_1_, live_, game_, la::GamePlatform::Gta);
  sessions.open(local_1_, live_, game_, la::GamePlatform::Roblox);
  auto open = registry_->game_sessions();
  ASSERT_EQ(open.size(), 2U);
  EXPECT_EQ(open[0].platform, control::GamePlatform::Gta);
  EXPECT_FALSE(open[0].roblox_session_id);
  sessions.close(local_1_, kT0 + 1'000);
  const auto left = registry_->game_sessions();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].game_session_id, open[0].game_session_id);  // the second one ended
  sessions.close(local_1_, kT0 + 2'000);
  EXPECT_EQ(registry_->game_sessions().size(), 1U);
}

TEST_F(RegistryAdaptersTest, StatusReadsTheLiveItsGamesAndCounters) {
  std::optional<CaptureState> capture = CaptureState::Streaming;
  std::string control = "connected_long_poll";
  RegistryStatus status(registry_, [&] { return capture; }, [&] { return control; });
  EXPECT_FALSE(status.current_live());
  EXPECT_FALSE(status.live_counters());
  EXPECT_TRUE(status.live_game_ids().empty());
  EXPECT_EQ(status.tiktok_state(), la::TiktokState::Streaming);
  EXPECT_EQ(status.control_transport(), la::ControlTransport::LongPoll);

  registry_->begin_live(live_, "room", "host", true, kT0);
  registry_->count_event(json::Value::parse(R"({"type":"gift","gift":{"count":5,"diamonds_total":50}})"));
  registry_->count_event(json::Value::parse(R"({"type":"viewers","viewers":{"current":120}})"));
  registry_->count_event(json::Value::parse(R"({"type":"viewers","viewers":{"current":80}})"));
  static_cast<void>(registry_->start_game_session(game_, control::GamePlatform::Web, std::nullopt));
  EXPECT_EQ(status.current_live(), (la::CurrentLive{live_, kT0, "room", "host", true}));
  EXPECT_EQ(status.live_game_ids(), std::vector<text::Uuid>{game_});
  const auto counters = status.live_counters();
  ASSERT_TRUE(counters);
  EXPECT_EQ(counters->diamonds, 50U);
  EXPECT_EQ(counters->gifts, 5U);
  EXPECT_EQ(counters->viewers, 80U);
}

TEST(StatusNumbersTest, CaptureAndControlStatesMapToTheirNumbers) {
  const std::vector<std::pair<std::optional<CaptureState>, la::TiktokState>> captures = {
      {std::nullopt, la::TiktokState::Disconnected},         {CaptureState::Idle, la::TiktokState::Disconnected},
      {CaptureState::Ended, la::TiktokState::Disconnected},  {CaptureState::Streaming, la::TiktokState::Streaming},
      {CaptureState::Paused, la::TiktokState::Waiting},      {CaptureState::LocatingChrome, la::TiktokState::Waiting},
      {CaptureState::NeedsLogin, la::TiktokState::Waiting},  {CaptureState::Reconnecting, la::TiktokState::Waiting}};
  for (const auto& [state, expected] : captures) {
    EXPECT_EQ(tiktok_state_of(state), expected) << (state ? tiktok_capture::as_str(*state) : "none");
  }
  const std::vector<std::pair<std::string, la::ControlTransport>> statuses = {
      {"connected_ws", la::ControlTransport::Websocket}, {"connected_long_poll", la::ControlTransport::LongPoll},
      {"offline", la::ControlTransport::Offline},        {"connecting", la::ControlTransport::Offline},
      {"session_revoked", la::ControlTransport::Offline}, {"", la::ControlTransport::Offline}};
  for (const auto& [text, expected] : statuses) EXPECT_EQ(control_transport_of(text), expected) << text;
}

control::CachedConfig entry(const std::string& document, std::string fetched_at = "2026-01-02T03:04:05.006Z") {
  control::CachedConfig config;
  config.game_id = uuid("0190b000-0000-7000-8000-000000000001");
  config.config_version = 7;
  config.is_default = true;
  config.fetched_at = std::move(fetched_at);
  config.document = json::Value::parse(document);
  return config;
}

TEST(ConfigsTest, TheRecordTakesTheDocumentsConfigAndTheBestUpdateTime) {
  struct Case {
    const char* name;
    control::CachedConfig entry;
    const char* updated_at;
    const char* config;
  };
  const std::vector<Case> cases = {
      {"document time", entry(R"({"updated_at":"2025-05-01T10:00:00+02:00","config":{"rules":[]}})"),
       "2025-05-01T08:00:00.000Z", R"({"rules":[]})"},
      {"time no RFC 3339", entry(R"({"updated_at":"yesterday","config":[1]})"), "2026-01-02T03:04:05.006Z", "[1]"},
      {"time no text", entry(R"({"updated_at":5})"), "2026-01-02T03:04:05.006Z", "null"},
      {"no fetch time either", entry(R"({"updated_at":"yesterday"})", "soon"), "1970-01-01T00:00:00.000Z", "null"},
      {"not an object", entry(R"([{"config":{}}])"), "2026-01-02T03:04:05.006Z", "null"},
  };
  for (const Case& c : cases) {
    auto cache = std::make_shared<control::ConfigCache>();
    cache->insert(c.entry);
    CachedGameConfigs configs(cache, nullptr);
    const auto record = configs.get(c.entry.game_id);
    ASSERT_TRUE(record) << c.name;
    EXPECT_EQ(record->config_version, 7) << c.name;
    EXPECT_TRUE(record->is_default) << c.name;
    EXPECT_EQ(record->updated_at, c.updated_at) << c.name;
    ASSERT_TRUE(record->config) << c.name;
    EXPECT_EQ(json::to_text(*record->config), c.config) << c.name;
  }
  CachedGameConfigs empty(std::make_shared<control::ConfigCache>(), nullptr);
  EXPECT_FALSE(empty.get(uuid("0190b000-0000-7000-8000-000000000001")));
}

TEST(ConfigsTest, ANewerCopyInTheCacheIsReadAgain) {
  auto cache = std::make_shared<control::ConfigCache>();
  cache->insert(entry(R"({"config":{"v":1}})"));
  CachedGameConfigs configs(cache, nullptr);
  const auto game = uuid("0190b000-0000-7000-8000-000000000001");
  const auto first = configs.get(game);
  EXPECT_EQ(configs.get(game)->config, first->config);  // shared while the entry is the same
  control::CachedConfig newer = entry(R"({"config":{"v":2}})", "2026-01-02T03:04:06.000Z");
  newer.config_version = 8;
  cache->insert(newer);
  EXPECT_EQ(json::to_text(*configs.get(game)->config), R"({"v":2})");
  EXPECT_EQ(configs.get(game)->config_version, 8);
  // The same version stored again with another ETag or fetch time is another copy too.
  control::CachedConfig tagged = entry(R"({"config":{"v":3}})", "2026-01-02T03:04:06.000Z");
  tagged.config_version = 8;
  tagged.etag = "\"b\"";
  cache->insert(tagged);
  EXPECT_EQ(json::to_text(*configs.get(game)->config), R"({"v":3})");
  control::CachedConfig refetched = entry(R"({"config":{"v":4}})", "2026-01-02T03:04:07.000Z");
  refetched.config_version = 8;
  refetched.etag = "\"b\"";
  cache->insert(refetched);
  EXPECT_EQ(json::to_text(*configs.get(game)->config), R"({"v":4})");
  cache->clear();
  EXPECT_FALSE(configs.get(game));
}

TEST(ConfigsTest, OnlyVersionsThatFitIn32BitsAreSentAsHints) {
  const std::vector<std::pair<std::int64_t, std::optional<std::uint32_t>>> cases = {
      {0, 0U}, {7, 7U}, {4'294'967'295, 4'294'967'295U}, {4'294'967'296, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [version, hint] : cases) EXPECT_EQ(version_hint(version), hint) << version;
}

}  // namespace
}  // namespace adapters_test
}  // namespace qv::app::local_api
