// Tests of the control link, the configuration-notice link and the key-cache reset link, each on
// a broadcast standing in for its source, over a local API state with the virtual clock and a
// real key cache on SQLite.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "local_api/control_links.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/migrate.hpp"
#include "qv/db/schema.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::local_api {
namespace control_links_test {
namespace {

namespace la = qv::local_api;

text::Uuid uuid_of(const char* text) { return *text::Uuid::parse_canonical(text); }

const text::Uuid kGame = uuid_of("0190b000-0000-7000-8000-000000000001");

class NoLive final : public la::LivePort {
 public:
  std::optional<la::CurrentLive> current_live() const override { return std::nullopt; }
  la::TiktokState tiktok_state() const override { return la::TiktokState::Disconnected; }
  la::ControlTransport control_transport() const override { return la::ControlTransport::Offline; }
  std::vector<text::Uuid> live_game_ids() const override { return {}; }
  std::optional<la::LiveCounters> live_counters() const override { return std::nullopt; }
};

class NoSessions final : public la::SessionStore {
 public:
  void open(const text::Uuid&, const text::Uuid&, const text::Uuid&, la::GamePlatform) override {}
  void close(const text::Uuid&, std::int64_t) override {}
};

// Every key but the good one is unknown to the cloud; counts the questions.
class CountingResolver final : public la::KeyResolver {
 public:
  boost::asio::awaitable<std::expected<la::Resolution, la::ResolveError>> resolve(std::string key) override {
    ++asked;
    if (key != good) co_return std::unexpected(la::ResolveError::UnknownKey);
    la::Resolution r;
    r.game_id = kGame;
    r.name = "Racer";
    r.platform = la::GamePlatform::Web;
    co_return r;
  }
  std::string good = "qvn_live_" + std::string(32, 'G');
  std::atomic<int> asked{0};
};

class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override { record(name, json::to_text(payload)); }
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override {
    record(name, json::to_text(payload));
  }
  // Waits (10 s of real time at most) until `count` events came; a copy of them.
  std::vector<std::string> wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return payloads_.size() >= count; });
    return payloads_;
  }

 private:
  void record(std::string_view name, std::string text) {
    std::lock_guard lock(mutex_);
    payloads_.push_back(std::string(name) + " " + text);
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> payloads_;
};

class ControlLinks : public ::testing::Test {
 protected:
  la::LocalApiPorts ports() {
    la::LocalApiPorts out;
    out.live = std::make_shared<NoLive>();
    out.sessions = std::make_shared<NoSessions>();
    auto migrating = db::Connection::open(folder_.path() / "agent.db", db::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(migrating && db::migrate(*migrating, db::migrations()));
    out.keys = std::move(*la::SqliteKeyResolutionStore::open(folder_.path() / "agent.db"));
    out.resolver = resolver_;
    out.clock = clock_;
    return out;
  }
  void start_control_link() {
    runtime_.spawn(run_control_link(messages_.subscribe(), {state_, &dispatcher_, sink_}), "test.control_link");
  }
  void send_test_event(json::OrderedValue event) { messages_.send(control_channel::TestEvent{kGame, std::move(event)}); }
  la::Resolution game() const {
    la::Resolution r;
    r.game_id = kGame;
    r.name = "Racer";
    r.platform = la::GamePlatform::Web;
    return r;
  }
  std::vector<la::SharedEntry> fed() { return dispatcher_.game_feed_for(kGame, "Racer")->feed().entries_after(0); }

  testing::TempFolder folder_{"control-links"};
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(1'767'225'600'000, 1'000'000);
  std::shared_ptr<CountingResolver> resolver_ = std::make_shared<CountingResolver>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  async::BroadcastSender<control_channel::ServerMessage> messages_ =
      async::broadcast<control_channel::ServerMessage>(64);
  std::shared_ptr<la::LocalApiState> state_ = std::make_shared<la::LocalApiState>(la::LocalApiOptions{}, ports(), la::Spawn{});
  la::Dispatcher dispatcher_{nullptr, nullptr, clock_};
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
};

TEST_F(ControlLinks, ATestEventReachesAConnectedGameAndIsReported) {
  const auto socket = la::admit_game(*state_, game(), la::ConnectionKind::WebSocket);
  static_cast<void>(dispatcher_.game_feed_for(kGame, "Racer"));
  start_control_link();
  send_test_event({{"type", "gift"}, {"gift", {{"name", "Rose"}, {"roblox_image_id", "42"}}}});
  send_test_event({{"type", "like"}, {"actions", json::OrderedValue::array({json::OrderedValue{{"action_key", "jump"}}})}});
  send_test_event(json::OrderedValue("not an object"));
  messages_.send(control_channel::Ping{});
  const std::string report = R"(local-api://test-event {"game_id":"0190b000-0000-7000-8000-000000000001","delivered":true,"connections":1})";
  EXPECT_EQ(sink_->wait_for(3), (std::vector<std::string>{report, report, report}));
  const auto entries = fed();
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(json::to_text(game_copy(*entries[0])),
            R"({"actions":[],"game_id":"0190b000-0000-7000-8000-000000000001","gift":{"name":"Rose","roblox_image_id":null},"type":"gift"})");
  EXPECT_EQ(json::to_text(game_copy(*entries[1])["actions"]), R"([{"action_key":"jump"}])") << "its own actions are kept";
  EXPECT_EQ(game_copy(*entries[2]), json::Value("not an object")) << "pushed unchanged";
}

TEST_F(ControlLinks, AGameThatOnlyPollsCountsForSixtySecondsAfterItsLastPoll) {
  log::ScopedCapture capture;
  static_cast<void>(la::admit_game(*state_, game(), la::ConnectionKind::Poll));  // one poll, ended at once
  static_cast<void>(dispatcher_.game_feed_for(kGame, "Racer"));
  start_control_link();
  clock_->advance(30'000);
  send_test_event({{"type", "join"}});
  EXPECT_EQ(sink_->wait_for(1).back(),
            R"(local-api://test-event {"game_id":"0190b000-0000-7000-8000-000000000001","delivered":true,"connections":1})");
  clock_->advance(60'000);
  send_test_event({{"type", "join"}});
  EXPECT_EQ(sink_->wait_for(2).back(),
            R"(local-api://test-event {"game_id":"0190b000-0000-7000-8000-000000000001","delivered":false,"connections":0})");
  EXPECT_EQ(fed().size(), 1U);
  ASSERT_EQ(capture.sink().events_with_key("local_api.test_event.no_game").size(), 1U);
}

TEST_F(ControlLinks, LostMessagesAreLogged) {
  log::ScopedCapture capture;
  auto behind = messages_.subscribe();
  for (int i = 0; i < 70; ++i) messages_.send(control_channel::Ping{});
  send_test_event({{"type", "join"}});  // no game: reported undelivered, after the lag
  runtime_.spawn(run_control_link(std::move(behind), {state_, &dispatcher_, sink_}), "test.control_link");
  static_cast<void>(sink_->wait_for(1));
  const auto lagged = capture.sink().events_with_key("local_api.server_lagged");
  ASSERT_EQ(lagged.size(), 1U);
  EXPECT_EQ(lagged[0].field("lost"), log::FieldValue(std::uint64_t{7}));
}

TEST_F(ControlLinks, AStoredConfigurationReachesTheGamesSessions) {
  auto updates = async::broadcast<control::ConfigUpdated>(64);
  auto hub = state_->hub.subscribe();
  auto link = runtime_.spawn(run_config_notice_link(updates.subscribe(), state_), "test.config_notice");
  updates.send(control::ConfigUpdated{kGame, 9});
  const auto heard = async::block_on(runtime_, hub.recv());
  EXPECT_EQ(std::get<la::HubMessage>(heard), la::HubMessage(la::hub::ConfigChanged{kGame, 9}));
  { auto closing = std::move(updates); }
  link.wait();
}

TEST_F(ControlLinks, AnOwnerChangeForgetsEveryCachedKeyAndTheRefusedOnes) {
  la::KeyResolverService keys(state_->ports.keys, resolver_, clock_, state_->hub, runtime_);
  la::Resolution row = game();
  row.resolved_at_ms = clock_->now_ms();
  const std::vector<std::string> hashes = {std::string(64, '1'), std::string(64, '2'), la::key_sha256_hex(resolver_->good)};
  for (const std::string& hash : hashes) ASSERT_TRUE(state_->ports.keys->put(hash, row));
  const std::string bad = "qvn_live_" + std::string(32, 'B');
  for (int i = 0; i < 2; ++i) static_cast<void>(async::block_on(runtime_, keys.resolve_key(bad, false)));
  EXPECT_EQ(resolver_->asked, 1) << "a refused key is remembered";
  EXPECT_TRUE(async::block_on(runtime_, keys.resolve_key(resolver_->good, false)));
  EXPECT_EQ(resolver_->asked, 1) << "a cached key is not asked";

  auto notices = async::broadcast<control::OwnerChanged>(16);
  auto link = runtime_.spawn(run_key_cache_reset_link(notices.subscribe(), {state_, &keys, &runtime_}), "test.reset");
  notices.send(control::OwnerChanged{});
  { auto closing = std::move(notices); }
  link.wait();
  EXPECT_EQ(state_->ports.keys->list()->size(), 0U);
  clock_->advance(la::kKeyLookupSpacingMs);  // past the lookups' spacing
  static_cast<void>(async::block_on(runtime_, keys.resolve_key(bad, false)));
  EXPECT_EQ(resolver_->asked, 2) << "the refused key is asked again";
  clock_->advance(la::kKeyLookupSpacingMs);
  EXPECT_TRUE(async::block_on(runtime_, keys.resolve_key(resolver_->good, false)));
  EXPECT_EQ(resolver_->asked, 3) << "the forgotten key is asked again";
}

}  // namespace
}  // namespace control_links_test
}  // namespace qv::app::local_api
