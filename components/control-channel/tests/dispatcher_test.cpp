// tests/dispatcher_test.cpp - the dispatcher on a test loop: forwarding, release signals, skew,
// Roblox sessions and configuration downloads, with the registry and the cache as fakes.
#include "qv/control_channel/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/async/queue.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::control_channel {
namespace dispatcher_test {
namespace {

// Sets the version 7 and variant bits and puts n in the last byte, so ids sort by n: game(1) is
// 00000000-0000-7000-8000-000000000001.
Uuid game(std::uint8_t n) {
  Uuid::Bytes bytes{};
  bytes[6] = 0x70;
  bytes[8] = 0x80;
  bytes[15] = n;
  return Uuid(bytes);
}

// One recorded download request. An empty hint means that the dispatcher asked without an
// announced version.
struct Sync {
  Uuid game_id;
  std::optional<std::uint32_t> hint;
  friend bool operator==(const Sync&, const Sync&) = default;
};

// Stands in for registry, cache and downloads. Tests write the public fields that the getters
// return, and read back what the dispatcher asked for. A download does not update the cached
// versions, so a later announcement finds the same state as before.
class FakePorts final : public DispatchPorts {
 public:
  std::vector<Uuid> games_in_play() override { return in_play; }
  std::map<Uuid, std::string> roblox_sessions() override { return sessions; }
  void set_roblox_sessions(std::vector<std::pair<Uuid, std::string>> list) override {
    // Counts calls, not changes, which lets a test tell a rewrite with equal content from no write
    // at all.
    ++session_sets;
    sessions = {list.begin(), list.end()};
  }
  std::optional<std::uint32_t> cached_version(const Uuid& game_id) override {
    auto found = cached.find(game_id);
    if (found == cached.end()) return std::nullopt;
    return found->second;
  }
  boost::asio::awaitable<void> sync_game(Uuid game_id, std::optional<std::uint32_t> hint) override {
    // Recorded before the wait, so a stalled download is already visible to the test.
    syncs.push_back(Sync{game_id, hint});
    if (stall) {
      std::optional<int> released = co_await stall->recv();
      static_cast<void>(released);
    }
  }
  boost::asio::awaitable<void> store_skew(std::int64_t skew_ms, std::string measured_at) override {
    skews.emplace_back(skew_ms, std::move(measured_at));
    co_return;
  }

  std::vector<Uuid> in_play;
  std::map<Uuid, std::string> sessions;
  std::map<Uuid, std::uint32_t> cached;
  std::vector<Sync> syncs;
  std::vector<std::pair<std::int64_t, std::string>> skews;
  int session_sets = 0;
  std::optional<async::QueueReceiver<int>> stall;  // set: every download waits for a value here
};

class CountingSink final : public ReleaseSink {
 public:
  void on_release_signal(const ReleaseSignal& signal) override { signals.push_back(signal); }
  std::vector<ReleaseSignal> signals;
};

// The fallback message lets the caller carry on after the failed expectation instead of
// dereferencing an error; ASSERT is not available in a function that returns a value.
ServerMessage decoded(const std::string& type, const std::string& data) {
  auto message = decode_envelope(R"({"v":1,"type":")" + type + R"(","id":"x","data":)" + data + "}");
  EXPECT_TRUE(message.has_value()) << type << " " << data;
  return message ? *message : ServerMessage(UnknownMessage{});
}

std::string id_text(std::uint8_t n) { return game(n).to_string(); }

// The arguments are raw JSON, so a version needs its own quotes, as in "0.2.0", while null goes in
// bare. The server time is fixed one second before the fixture's clock.
ServerMessage hello(const std::string& versions, const std::string& latest = "null",
                    const std::string& sessions = "[]") {
  return decoded("hello", R"({"server_time":"2026-01-01T00:00:00Z","config_versions":)" + versions +
                              R"(,"roblox_sessions":)" + sessions + R"(,"latest_version":)" + latest + "}");
}
ServerMessage config_changed(std::uint8_t n, std::uint32_t version) {
  return decoded("config.changed", R"({"game_id":")" + id_text(n) + R"(","config_version":)" + std::to_string(version) + "}");
}
ServerMessage roblox_started(std::uint8_t n, const std::string& session) {
  return decoded("roblox.session.started", R"({"session_id":")" + session + R"(","game_id":")" + id_text(n) +
                                               R"(","roblox_user_id":"1","selected_by":"host"})");
}
ServerMessage roblox_ended(std::uint8_t n, const std::string& session) {
  return decoded("roblox.session.ended",
                 R"({"session_id":")" + session + R"(","game_id":")" + id_text(n) + R"(","reason":"left"})");
}

// Runs one dispatcher between a client channel, a game channel and a bus the test listens on. The
// listener subscribes as a member, before the constructor body starts the dispatcher, so forwarded
// messages are not missed.
struct Fixture {
  Fixture() {
    sinks->set(sink);
    running.emplace(loop.start(run_dispatcher(
        DispatcherParts{client.subscribe(), registry_games.subscribe(), bus, ports, sinks, &clock})));
    loop.run();
  }
  // Members are destroyed after this body, so the aborted coroutine gets its last turn while the
  // clock, channels and ports it uses still exist.
  ~Fixture() {
    if (running && !running->done()) running->abort();
    loop.run();
  }
  // The whole batch is queued before the loop runs, so a batch must fit the 64 slots of the client
  // channel.
  void deliver(std::vector<ServerMessage> messages) {
    for (auto& message : messages) client.send(std::move(message));
    loop.run();
  }
  // Drains the bus: a call returns the types that arrived since the previous one and skips items
  // that are not messages.
  std::vector<std::string> bus_types() {
    std::vector<std::string> types;
    while (auto item = on_bus.try_recv()) {
      if (auto* message = std::get_if<ServerMessage>(&*item)) types.emplace_back(message_type(*message));
    }
    return types;
  }

  async::VirtualClock clock{1'767'225'601'000, 0};  // 2026-01-01T00:00:01Z
  async::testing::Loop loop;
  log::ScopedCapture logs;
  // Held in an optional so that a test can close the channel by resetting it; the reference below
  // must not be used after that.
  std::optional<async::BroadcastSender<ServerMessage>> client_holder{async::broadcast<ServerMessage>(64)};
  async::BroadcastSender<ServerMessage>& client = *client_holder;
  async::BroadcastSender<Uuid> registry_games = async::broadcast<Uuid>(64);
  async::BroadcastSender<ServerMessage> bus = async::broadcast<ServerMessage>(64);
  async::BroadcastReceiver<ServerMessage> on_bus = bus.subscribe();
  std::shared_ptr<FakePorts> ports = std::make_shared<FakePorts>();
  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  std::shared_ptr<ReleaseSinkSlot> sinks = std::make_shared<ReleaseSinkSlot>();
  std::optional<async::testing::Started<void>> running;
};

// A download needs a game in play and an announced version that differs from the cached one, where
// no cached entry counts as different. In the hello row game 1 is announced as 4 and cached as 3,
// so it is fetched; game 2 has 7 on both sides and game 3 is not in play. A settings change has no
// version to compare, so it downloads without a hint.
TEST(Dispatcher, VersionChecksDownloadOnlyForGamesInPlayWhoseCachedVersionDiffers) {
  struct Case {
    std::string name;
    ServerMessage message;
    std::vector<Sync> syncs;
  };
  const std::string three_games = "{\"" + id_text(1) + "\":4,\"" + id_text(2) + "\":7,\"" + id_text(3) + "\":1}";
  const std::vector<Case> cases = {
      {"hello: not in play (3), equal cached (2), differing (1)", hello(three_games), {{game(1), 4}}},
      {"config.changed with the cached version", config_changed(2, 7), {}},
      {"config.changed with another version", config_changed(2, 8), {{game(2), 8}}},
      {"config.changed without a cached entry", config_changed(4, 1), {{game(4), 1}}},
      {"config.changed for a game not in play", config_changed(3, 9), {}},
      {"settings.changed in play", decoded("settings.changed", R"({"game_id":")" + id_text(1) + R"(","settings_version":"s"})"),
       {{game(1), std::nullopt}}},
      {"settings.changed not in play",
       decoded("settings.changed", R"({"game_id":")" + id_text(3) + R"(","settings_version":"s"})"), {}},
  };
  for (const Case& c : cases) {
    // A fresh fixture per row keeps the recorded downloads of one case out of the next.
    Fixture f;
    f.ports->in_play = {game(1), game(2), game(4)};
    f.ports->cached = {{game(1), 3}, {game(2), 7}};
    f.deliver({c.message});
    EXPECT_EQ(f.ports->syncs, c.syncs) << c.name;
  }
}

// The same hello is sent twice. At first game 5 is not in play and nothing happens; once the
// registry announces it, it is fetched without a hint, and the second hello then fetches it with
// hint 2 because the fake cache still has no entry.
TEST(Dispatcher, AGameComingIntoPlayIsDownloadedAndThenAnnouncedVersionsCount) {
  Fixture f;
  const std::string versions = "{\"" + id_text(5) + "\":2}";
  f.deliver({hello(versions)});
  EXPECT_TRUE(f.ports->syncs.empty());
  f.ports->in_play = {game(5)};
  f.registry_games.send(game(5));
  f.loop.run();
  f.deliver({hello(versions)});
  EXPECT_EQ(f.ports->syncs, (std::vector<Sync>{{game(5), std::nullopt}, {game(5), 2}}));
}

// A later start replaces the game's session, and both starts trigger a download although no game
// is listed as in play. An end that names the replaced session "a" must not remove "b".
TEST(Dispatcher, RobloxSessionsAreReplacedPerGameAndEndedOnlyWhenTheSessionMatches) {
  Fixture f;
  f.deliver({roblox_started(1, "a"), roblox_started(1, "b")});
  EXPECT_EQ(f.ports->sessions, (std::map<Uuid, std::string>{{game(1), "b"}}));
  EXPECT_EQ(f.ports->syncs, (std::vector<Sync>{{game(1), std::nullopt}, {game(1), std::nullopt}}));
  // Comparing the maps alone would miss a needless rewrite with the same content; the call count
  // shows that the outdated end writes nothing.
  const int sets = f.ports->session_sets;
  f.deliver({roblox_ended(1, "a")});
  EXPECT_EQ(f.ports->session_sets, sets);
  f.deliver({roblox_ended(1, "b")});
  EXPECT_TRUE(f.ports->sessions.empty());
  const std::string listed = R"([{"session_id":"z","game_id":")" + id_text(7) + R"(","roblox_user_id":"1","selected_by":"v"}])";
  f.deliver({hello("{}", "null", listed)});
  EXPECT_EQ(f.ports->sessions, (std::map<Uuid, std::string>{{game(7), "z"}}));
}

// Five signals reach the sink but four are logged: the second hello repeats 0.2.0 and stays
// silent, the third has no version and is logged as an empty one, and both pushes are logged
// although they are equal.
TEST(Dispatcher, ReleaseSignalsLogChangesAndPushesButReachTheSinkEveryTime) {
  Fixture f;
  f.deliver({hello("{}", R"("0.2.0")"), hello("{}", R"("0.2.0")"), hello("{}"),
             decoded("agent.update_available", R"({"version":"0.2.1","pub_date":"d"})"),
             decoded("agent.update_available", R"({"version":"0.2.1","pub_date":"d"})")});
  ASSERT_EQ(f.sink->signals.size(), 5U);
  EXPECT_EQ(f.sink->signals[3].pub_date, "d");
  std::vector<std::pair<std::string, std::string>> logged;
  for (const auto& event : f.logs.sink().events_with_key("update.signal")) {
    logged.emplace_back(event.text("source"), event.text("version"));
  }
  EXPECT_EQ(logged, (std::vector<std::pair<std::string, std::string>>{
                        {"hello", "0.2.0"}, {"hello", ""}, {"push", "0.2.1"}, {"push", "0.2.1"}}));
}

// Skew is server time minus agent time: 00:00:00 against 00:00:01 gives -1000 ms. The second
// hello's time cannot be parsed, so it stores nothing.
TEST(Dispatcher, TheHelloMeasuresTheSkewAgainstTheAgentClock) {
  Fixture f;
  f.deliver({hello("{}"), decoded("hello", R"({"server_time":"later","config_versions":{},"roblox_sessions":[]})")});
  EXPECT_EQ(f.ports->skews, (std::vector<std::pair<std::int64_t, std::string>>{{-1000, "2026-01-01T00:00:00Z"}}));
}

TEST(Dispatcher, ForwardingKeepsArrivalOrderAndNeverWaitsForADownload) {
  Fixture f;
  // The sender stays in this scope, so the download remains blocked until the test releases it.
  auto [release, stalled] = async::bounded<int>(4);
  f.ports->stall.emplace(std::move(stalled));
  f.ports->in_play = {game(1)};
  std::vector<ServerMessage> burst{config_changed(1, 2)};
  for (int i = 0; i < 100; ++i) burst.push_back(decoded("ping", R"({"ts":)" + std::to_string(i) + "}"));
  burst.push_back(decoded("session.ended", R"({"reason":"account_deleted"})"));
  // More than the client's 64 slots arrive while the first download stalls, in steps the
  // dispatcher keeps up with.
  std::vector<std::string> types;
  // The 102 messages go in as batches of 32, 32, 32 and 6. The bus is drained after each batch
  // because it has 64 slots too.
  for (std::size_t i = 0; i < burst.size(); i += 32) {
    f.deliver(std::vector<ServerMessage>(burst.begin() + static_cast<std::ptrdiff_t>(i),
                                         burst.begin() + static_cast<std::ptrdiff_t>(std::min(i + 32, burst.size()))));
    for (auto& type : f.bus_types()) types.push_back(std::move(type));
  }
  ASSERT_EQ(types.size(), burst.size());
  EXPECT_EQ(types.front(), "config.changed");
  EXPECT_EQ(types.back(), "session.ended");
  EXPECT_TRUE(f.logs.sink().events_with_key("control.dispatch.lagged").empty());
  EXPECT_EQ(f.ports->syncs.size(), 1U);
  static_cast<void>(release.try_send(1));
  f.loop.run();
  // Releasing the first download must not start another one.
  EXPECT_EQ(f.ports->syncs.size(), 1U);
}

TEST(Dispatcher, EndsWhenTheClientChannelClosesWhileTheGameInputStaysOpen) {
  Fixture f;
  f.deliver({hello("{}")});
  f.client_holder.reset();
  f.loop.run();
  // Checks that the coroutine returned by itself: the closed client channel is enough, even with
  // the game channel still open.
  EXPECT_TRUE(f.running->returned());
}

}  // namespace
}  // namespace dispatcher_test
}  // namespace qv::control_channel
