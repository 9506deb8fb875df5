// Tests of the connected games, their game sessions and the status snapshot, on virtual time.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fakes.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/snapshot.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace sessions_test {
namespace {

using testing::uuid;

// 2023-11-14T22:13:20Z, the time from which the snapshot test's expected timestamps are counted.
constexpr std::int64_t kStartMs = 1'700'000'000'000;

// The ids rise with the letters, and the cases that depend on the order of ids rely on that.
const std::map<char, text::Uuid> kGames = {
    {'A', uuid("0190a000-0000-7000-8000-00000000000a")},
    {'B', uuid("0190b000-0000-7000-8000-00000000000b")},
    {'C', uuid("0190c000-0000-7000-8000-00000000000c")},  // platform none
};
const std::map<std::string, text::Uuid> kLives = {
    {"L1", uuid("11111111-1111-4111-8111-111111111111")},
    {"L2", uuid("22222222-2222-4222-8222-222222222222")},
};

// Only `list` gives data, from `rows`; lookups find nothing and writes are accepted without being
// kept.
class FakeKeys final : public KeyResolutionStore {
 public:
  std::expected<std::optional<Resolution>, std::string> get(const std::string&) override { return std::nullopt; }
  std::expected<void, std::string> put(const std::string&, const Resolution&) override { return {}; }
  std::expected<bool, std::string> remove(const std::string&) override { return false; }
  std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() override {
    // Lets a test switch the store to failing midway.
    if (fail) return std::unexpected("disk I/O error");
    return rows;
  }
  bool fail = false;
  std::vector<std::pair<std::string, Resolution>> rows;
};

// A local API state on virtual time whose timers run on a test loop.
struct World {
  Resolution resolution(char game) const {
    Resolution r;
    r.game_id = kGames.at(game);
    r.name = std::string("Game ") + game;
    r.platform = game == 'C' ? GamePlatform::None : GamePlatform::Web;
    r.config_version = 7;
    return r;
  }

  // Runs one step of a script: "ws A1", "poll A1" (admit game A as connection A1), "drop A1",
  // "live L1" / "end" (the live port changes and the sessions follow), "port L1" (the port changes
  // without a synchronisation), "sync", "wait <seconds>".
  void step(const std::string& text) {
    std::istringstream words(text);
    std::string verb, arg;
    // For "sync" and "end" there is no second word and `arg` stays empty.
    words >> verb >> arg;
    if (verb == "ws" || verb == "poll") {
      // The first letter of the name selects the game and the whole name is the key, so "A1" and
      // "A2" are two connections of game A. A name still in use must not be admitted again:
      // `emplace` would keep the old guard and destroy the new one.
      guards_.emplace(arg, admit_game(state_, resolution(arg[0]),
                                      verb == "ws" ? ConnectionKind::WebSocket : ConnectionKind::Poll));
    } else if (verb == "drop") {
      // Destroying the guard is what ends the connection.
      guards_.erase(arg);
    } else if (verb == "live" || verb == "port") {
      live_->set(CurrentLive{kLives.at(arg), clock_->now_ms(), "room", "streamer", false});
      if (verb == "live") sync_sessions_with_live(state_);
    } else if (verb == "end") {
      live_->set(std::nullopt);
      sync_sessions_with_live(state_);
    } else if (verb == "sync") {
      sync_sessions_with_live(state_);
    } else if (verb == "wait") {
      clock_->advance(std::stoll(arg) * 1000);
    } else {
      ADD_FAILURE() << "unknown step " << text;
    }
    // Runs the loop after each step, so that timers which have come due finish their work and new
    // ones begin waiting before the next step moves the clock.
    loop_.run();
  }

  void run(const std::string& script) {
    std::istringstream steps(script);
    std::string one;
    while (std::getline(steps, one, ';')) {
      // Skips blank pieces, such as the one after a trailing semicolon. The space before a step
      // needs no trimming, as the stream extraction skips it.
      if (one.find_first_not_of(' ') != std::string::npos) step(one);
    }
  }

  // The store's calls as "open s1 A L1" and "close s1 @<seconds since the start>".
  std::string log() {
    std::string out;
    // Also numbers the sessions in the order of the store's calls, since `label` gives out numbers
    // on first sight.
    for (const auto& call : sessions_->calls()) {
      if (!out.empty()) out += "; ";
      out += call.open ? "open " + label(call.session) + " " + game_letter(call.game) + " " + live_name(call.live)
                       : "close " + label(call.session) + " @" + std::to_string((call.ended_at_ms - kStartMs) / 1000);
    }
    return out;
  }

  std::string active() {
    const auto game = state_.sessions->active_game();
    return game ? game_letter(game->game_id) + " " + label(game->game_session_id) : "-";
  }

  std::string label(const text::Uuid& session) {
    // The new name is built before the insertion, so the first session becomes "s1". For a known
    // session `try_emplace` changes nothing and the earlier name is returned.
    auto [it, added] = labels_.try_emplace(session, "s" + std::to_string(labels_.size() + 1));
    return it->second;
  }
  static std::string game_letter(const text::Uuid& id) {
    for (const auto& [letter, game] : kGames) {
      if (game == id) return std::string(1, letter);
    }
    return "?";
  }
  static std::string live_name(const text::Uuid& id) {
    for (const auto& [name, live] : kLives) {
      if (live == id) return name;
    }
    return "?";
  }

  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 0);
  std::shared_ptr<testing::FakeLivePort> live_ = std::make_shared<testing::FakeLivePort>();
  std::shared_ptr<testing::FakeSessionStore> sessions_ = std::make_shared<testing::FakeSessionStore>();
  std::shared_ptr<testing::FakeConfigPort> configs_ = std::make_shared<testing::FakeConfigPort>();
  std::shared_ptr<FakeKeys> keys_ = std::make_shared<FakeKeys>();
  // Declared before `state_`, so it outlives the state whose timers run on it.
  async::testing::Loop loop_;
  // Runs the state's background tasks on the test loop. The returned function shares ownership of
  // the started task, so aborting stays possible for as long as the function is kept.
  Spawn spawn_ = [this](boost::asio::awaitable<void> task, std::string_view) -> AbortTask {
    auto started = std::make_shared<async::testing::Started<void>>(loop_.start(std::move(task)));
    return [started] { started->abort(); };
  };
  LocalApiState state_{{}, {live_, configs_, nullptr, keys_, nullptr, sessions_, clock_}, spawn_};
  // Declared after `state_`, so guards still held at the end of a script are destroyed while the
  // state exists.
  std::map<std::string, ConnectedGames::Guard> guards_;
  std::map<text::Uuid, std::string> labels_;
};

TEST(Sessions, StateMachineOnVirtualTime) {
  struct Case {
    const char* name;
    const char* script;
    const char* log;
    const char* active;
  };
  // In the "60 s away" case A1 leaves at 5 s; A3 comes at 64 s, within the grace, and leaves at
  // once. The new grace ends at 124 s and the session closes with the time of the last disconnect,
  // 64. In the "59 s ago" case the poll ended at 0, so the session opened at 59 s closes one
  // second later and is dated @0, before it was opened.
  const Case cases[] = {
      {"connect without a live opens nothing", "ws A1", "", "-"},
      {"a live start opens the connected game", "ws A1; live L1", "open s1 A L1", "A s1"},
      {"a live start opens active games in ascending id, the greatest is active_game", "ws B1; ws A1; live L1",
       "open s1 A L1; open s2 B L1", "B s2"},
      {"a later connect becomes active_game", "ws B1; live L1; ws A1", "open s1 B L1; open s2 A L1", "A s2"},
      {"a poll ended 59 s ago is active, and its grace runs from the poll's end",
       "poll A1; drop A1; wait 59; live L1; wait 1", "open s1 A L1; close s1 @0", "-"},
      {"a poll ended 60 s ago is not active", "poll A1; drop A1; wait 60; live L1", "", "-"},
      {"reconnect after 30 s keeps the session", "live L1; ws A1; drop A1; wait 30; ws A2; wait 60", "open s1 A L1",
       "A s1"},
      {"60 s away closes with the disconnect time; the next connect opens a new one",
       "live L1; ws A1; wait 5; drop A1; wait 59; ws A3; drop A3; wait 60; ws A2",
       "open s1 A L1; close s1 @64; open s2 A L1", "A s2"},
      {"two connections: closing one starts no grace", "live L1; ws A1; ws A2; drop A1; wait 120; drop A2; wait 60",
       "open s1 A L1; close s1 @120", "-"},
      {"platform none never gets a session", "ws C1; live L1; ws C2", "", "-"},
      {"a changed live id closes and reopens", "ws A1; live L1; wait 10; live L2", "open s1 A L1; close s1 @10; open s2 A L2",
       "A s2"},
      {"a live that ends closes with the current time", "ws A1; live L1; wait 3; end; wait 100", "open s1 A L1; close s1 @3",
       "-"},
      {"the same live seen twice changes nothing", "ws A1; live L1; sync; live L1", "open s1 A L1", "A s1"},
      {"connect decides against the synchronised live, not the port", "port L1; ws A1; ws A2", "", "-"},
      {"and the synchronisation then opens it", "port L1; ws A1; sync", "open s1 A L1", "A s1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so clock, connections and labels start over.
    World world;
    world.run(c.script);
    // Has to come before `active()`: both number sessions on first sight. With B and A connected,
    // asking for the active game first would name B's session s1 instead of s2.
    EXPECT_EQ(world.log(), c.log);
    EXPECT_EQ(world.active(), c.active);
  }
}

TEST(Sessions, OpeningASessionEnsuresTheGamesConfiguration) {
  World w;
  w.run("ws A1; live L1");
  ASSERT_EQ(w.configs_->ensured.size(), 1U);
  // The 7 is the `config_version` that `resolution` gives each game, so the version travels from
  // the admitted connection to the configuration port.
  EXPECT_EQ(w.configs_->ensured[0], (std::pair{kGames.at('A'), std::int64_t{7}}));
  const auto calls = w.sessions_->calls();
  EXPECT_EQ(calls[0].platform, GamePlatform::Web);
}

TEST(Sessions, SnapshotListsConnectedGamesThenLiveOnlyOnes) {
  World w;
  Resolution older;
  older.game_id = uuid("0190d000-0000-7000-8000-00000000000d");
  older.name = "Older name";
  Resolution newer = older;
  newer.name = "Roblox Obby";
  // Two keys for one game with different names: the snapshot is expected to take the name from the
  // row listed first.
  w.keys_->rows = {{"h2", newer}, {"h1", older}};
  // Set directly and not by a script step, because the live needs a list of game ids here: A,
  // which will connect, and one that never does.
  w.live_->set(CurrentLive{kLives.at("L1"), kStartMs, "room", "streamer", true}, {kGames.at('A'), older.game_id});
  sync_sessions_with_live(w.state_);

  // B connects at 0 s and A at 1 s, which gives the order and the timestamps checked below. A1's
  // poll has ended, but no time has passed since.
  w.run("ws B1; wait 1; poll A1; ws A2; drop A1");
  const LocalApiSnapshot snapshot = build_local_api_snapshot(w.state_);
  // A is connected and in the live's game ids: counted once.
  EXPECT_EQ(snapshot.connected_count, 3U);
  ASSERT_EQ(snapshot.connected_games.size(), 3U);
  EXPECT_EQ(snapshot.connected_games[0].game_id, kGames.at('B'));
  EXPECT_EQ(snapshot.connected_games[0].connected_since, "2023-11-14T22:13:20.000Z");
  EXPECT_FALSE(snapshot.connected_games[0].polling);
  EXPECT_EQ(snapshot.connected_games[1].game_id, kGames.at('A'));
  EXPECT_EQ(snapshot.connected_games[1].connected_since, "2023-11-14T22:13:21.000Z");
  // A poll that has just ended still counts as polling, while the WebSocket connection A2 is
  // counted separately.
  EXPECT_TRUE(snapshot.connected_games[1].polling);
  EXPECT_EQ(snapshot.connected_games[1].ws_connections, 1U);
  EXPECT_TRUE(snapshot.connected_games[1].game_session_id.has_value());
  // A game that is only in the live has no WebSocket connection, no poll and no session.
  EXPECT_EQ(snapshot.connected_games[2],
            (ConnectedGameInfo{"Roblox Obby", "", older.game_id, 0, false, std::nullopt, GamePlatform::Roblox}));
  // A connected after B, so it is the active one, although B's id is greater.
  EXPECT_EQ(snapshot.active_game->game_id, kGames.at('A'));
  EXPECT_EQ(snapshot.tiktok_state, TiktokState::Streaming);

  // When the store can't be read, the game stays in the list and only its name is lost.
  w.keys_->fail = true;
  EXPECT_EQ(build_local_api_snapshot(w.state_).connected_games[2].name, "");
}

TEST(Sessions, SnapshotKeepsMapOrderForEqualConnectionTimes) {
  World w;
  // No step advances the clock, so both games have the same connection time. B connects first, so
  // the order checked below can't come from the order of arrival.
  w.run("ws B1; ws A1");
  const LocalApiSnapshot snapshot = build_local_api_snapshot(w.state_);
  ASSERT_EQ(snapshot.connected_games.size(), 2U);
  EXPECT_EQ(snapshot.connected_games[0].game_id, kGames.at('A'));
  EXPECT_EQ(snapshot.connected_games[1].game_id, kGames.at('B'));
}

}  // namespace
}  // namespace sessions_test
}  // namespace qv::local_api
