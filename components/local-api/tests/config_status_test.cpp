// Tests of the configuration and status endpoints over real sockets on 127.0.0.1: the key, the
// missing cache row, the entity tag and If-None-Match, the status of capture and the live.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/config_handler.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/settings_handler.hpp"
#include "qv/local_api/state.hpp"
#include "qv/local_api/status_handler.hpp"

namespace qv::local_api {
namespace config_status_test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using testing::uuid;

// Requests that carry this key are answered for kGame, because keys_ below is built on a resolver
// fixed to that game.
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const text::Uuid kGame = uuid("0190a000-0000-7000-8000-00000000000a");

// The live and capture as the test sets them.
class StatusLive final : public LivePort {
 public:
  std::optional<CurrentLive> current_live() const override {
    std::lock_guard lock(mutex_);
    return live;
  }
  TiktokState tiktok_state() const override {
    std::lock_guard lock(mutex_);
    return tiktok;
  }
  // Constant for the whole fixture, so every expected status body holds
  // "control_channel":"long_poll".
  ControlTransport control_transport() const override { return ControlTransport::LongPoll; }
  std::vector<text::Uuid> live_game_ids() const override {
    std::lock_guard lock(mutex_);
    return games;
  }
  std::optional<LiveCounters> live_counters() const override { return std::nullopt; }

  // Guards live, tiktok and games: the test thread writes them while the server reads them through
  // the getters. It is mutable because those getters are const and still have to lock it.
  mutable std::mutex mutex_;
  std::optional<CurrentLive> live;
  TiktokState tiktok = TiktokState::Disconnected;
  std::vector<text::Uuid> games;
};

class ConfigStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    RouteHandlers handlers;
    handlers.config = config_handler(state_, keys_);
    handlers.status = status_handler(state_);
    handlers.settings = settings_handler(state_, keys_);
    // Port 0 lets the system pick a free port, so the test needs no fixed one. The real number is
    // read back from server_->port() for the requests and for the expected status body.
    auto bound = local_api_bind(state_, runtime_, 0, handlers);
    ASSERT_TRUE(bound);
    server_.emplace(*bound);
  }
  void TearDown() override {
    // The stop comes before the wait because wait() blocks until the server has ended. The state
    // and the handlers' collaborators are destroyed after this method, so nothing may still be
    // serving by then.
    server_->stop();
    server_->wait();
  }
  LocalApiPorts ports() const { return testing::served_ports(live_, configs_, clock_); }
  LocalApiOptions options() const {
    LocalApiOptions out;
    out.agent_version = "0.1.44153";
    return out;
  }

  // Sends one blocking request on a connection of its own and returns the whole parsed response.
  // The caller's thread waits here until the server has answered.
  http::response<http::string_body> get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
    // The 11 is Beast's notation for HTTP/1.1, a version in which the Host header set next is
    // mandatory.
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_->port()));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
  }
  // Without an argument the header is left out entirely, which is a different request from one
  // with an empty If-None-Match.
  http::response<http::string_body> config(std::optional<std::string> if_none_match = std::nullopt) {
    std::vector<std::pair<std::string, std::string>> headers = {{"x-api-key", kKey}};
    if (if_none_match) headers.emplace_back("if-none-match", *if_none_match);
    return get("/v1/config", headers);
  }
  // Puts the row for kGame, replacing an earlier one. The version becomes the tag, so cache(7)
  // makes the endpoint answer "cfg-7" in quotes, and the last value comes back as is_default.
  void cache(std::int64_t version) {
    configs_->put(kGame, CachedConfig{version, "2024-05-01T20:00:00.000Z",
                                      std::make_shared<const json::Value>(json::Value{{"rules", json::Value::array()}}),
                                      true});
  }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 1}};
  // The instant is 2024-05-01T10:00:00.250Z. The odd 250 ms make the milliseconds of server_time
  // visible in the expected text.
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(1'714'557'600'250, 0);
  std::shared_ptr<StatusLive> live_ = std::make_shared<StatusLive>();
  std::shared_ptr<testing::FakeConfigPort> configs_ = std::make_shared<testing::FakeConfigPort>();
  // ports() copies from live_, configs_ and clock_, so this member must stay declared below them;
  // above, it would read members that are not constructed yet.
  LocalApiState state_{options(), ports(), {}};
  KeyResolverService keys_{
      std::make_shared<testing::OneRowStore>(),
      std::make_shared<testing::FixedResolver>(testing::game_resolution(kGame, "Racer", GamePlatform::Web)), clock_,
      state_.hub, runtime_};
  // Declared last and therefore destroyed first, before the state and the runtime it was bound to.
  // It is optional because the bind happens in SetUp.
  std::optional<ServerHandle> server_;
};

TEST_F(ConfigStatus, TheConfigurationAnswersItsTagAndHonoursIfNoneMatch) {
  // No row is cached yet either, so 401 instead of 404 shows that the key is checked before the
  // cache.
  EXPECT_EQ(get("/v1/config", {}).result_int(), 401) << "a key is needed";

  const auto missing = config();
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(),
            R"({"error":{"code":"COMMON_NOT_FOUND","details":{"game_id":"0190a000-0000-7000-8000-00000000000a","reason":"config_not_cached"},"message":"resource not found"}})");

  cache(7);
  const auto full = config();
  EXPECT_EQ(full.result_int(), 200);
  EXPECT_EQ(full["etag"], "\"cfg-7\"");
  EXPECT_EQ(full.body(),
            R"({"config":{"rules":[]},"config_version":7,"game_id":"0190a000-0000-7000-8000-00000000000a","is_default":true,"updated_at":"2024-05-01T20:00:00.000Z"})");

  struct Case {
    const char* if_none_match;
    int status;
  };
  // A match needs one list element that equals the quoted tag exactly, after the spaces and tabs
  // around it are dropped. An unquoted tag, a weak W/ tag, the star and a longer tag that merely
  // starts alike all get the full answer.
  const Case cases[] = {
      {"\"cfg-7\"", 304},
      {"\"cfg-3\" ,\t \"cfg-7\" , x", 304},
      {"\"cfg-3\",\"cfg-7\"", 304},
      {"cfg-7", 200},
      {"W/\"cfg-7\"", 200},
      {"*", 200},
      {"\"cfg-70\"", 200},
  };
  for (const auto& c : cases) {
    const auto answer = config(c.if_none_match);
    EXPECT_EQ(answer.result_int(), c.status) << c.if_none_match;
    // The tag is sent with 304 as well as with 200, so a client can keep it either way.
    EXPECT_EQ(answer["etag"], "\"cfg-7\"") << c.if_none_match;
    if (c.status == 304) {
      EXPECT_TRUE(answer.body().empty()) << c.if_none_match;
    }
  }

  // The new version changes the tag, so a client that still holds "cfg-7" gets the whole document
  // again.
  cache(8);
  const auto changed = config("\"cfg-7\"");
  EXPECT_EQ(changed.result_int(), 200) << "the old tag no longer matches";
  EXPECT_EQ(changed["etag"], "\"cfg-8\"");
}

TEST(IfNoneMatch, AHeaderOfOtherBytesMatchesNothing) {
  EXPECT_TRUE(if_none_match_holds(" \"cfg-1\" ", "\"cfg-1\""));
  EXPECT_FALSE(if_none_match_holds("\"cfg-1\"\x01", "\"cfg-1\""));
  // One byte outside ASCII spoils the whole header, even though its first element alone would
  // match.
  EXPECT_FALSE(if_none_match_holds("\"cfg-1\", \xc3\xa9", "\"cfg-1\""));
  EXPECT_FALSE(if_none_match_holds("", "\"cfg-1\""));
}

TEST_F(ConfigStatus, TheStatusNeedsNoKeyAndFollowsCaptureAndTheLive) {
  const std::string head = R"({"agent_version":"0.1.44153","api":"local/v1",)";
  // Ends inside an open quote on purpose: the state's name and the closing "} are appended for
  // each case. The pieces follow the sorted order of the keys, which puts the live between head
  // and port.
  const std::string tail_port = R"("port":)" + std::to_string(server_->port()) +
                                R"(,"server_time":"2024-05-01T10:00:00.250Z","tiktok_state":")";
  const std::pair<TiktokState, const char*> states[] = {
      {TiktokState::Disconnected, "disconnected"}, {TiktokState::Waiting, "waiting"}, {TiktokState::Streaming, "streaming"}};
  for (const auto& [state, name] : states) {
    {
      // The inner block releases the lock before the request. get() waits for an answer that needs
      // the same mutex through tiktok_state(), so holding it across the call would deadlock.
      std::lock_guard lock(live_->mutex_);
      live_->tiktok = state;
    }
    const auto answer = get("/v1/status", {});
    EXPECT_EQ(answer.result_int(), 200) << name;
    EXPECT_EQ(answer[http::field::content_type], "application/json; charset=utf-8");
    EXPECT_EQ(answer.body(), head + R"("connected_games":0,"control_channel":"long_poll","live":null,)" + tail_port +
                                 name + R"("})")
        << name;
  }

  {
    std::lock_guard lock(live_->mutex_);
    // The start, 1'714'550'000'000 ms, lies 7,600 seconds before 10:00:00 and so reads 07:53:20 in
    // the answer. The live's id and its two texts do not appear in the body.
    live_->live = CurrentLive{uuid("0190c000-0000-7000-8000-000000000001"), 1'714'550'000'000, "room", "rosa", true};
    live_->games = {kGame, uuid("0190a000-0000-7000-8000-00000000000b")};
  }
  const auto live = get("/v1/status", {});
  // The two games set above give connected_games 2, and the state is still the streaming left by
  // the last turn of the loop.
  EXPECT_EQ(live.body(),
            head + R"("connected_games":2,"control_channel":"long_poll",)" +
                R"("live":{"active":true,"observer":true,"started_at":"2024-05-01T07:53:20.000Z"},)" + tail_port +
                R"(streaming"})");
}

// The settings that the game controls hold, as the test sets them.
class TestSettings final : public SettingsSource {
 public:
  std::optional<GameSettings> settings(const text::Uuid& game_id) const override {
    const std::lock_guard lock(mutex);
    if (game_id != kGame) return std::nullopt;
    return document;
  }
  // Does nothing, so the answers depend on put() alone.
  void refresh_if_stale(const text::Uuid&) override {}
  void put(GameSettings next) {
    const std::lock_guard lock(mutex);
    document = std::move(next);
  }
  mutable std::mutex mutex;
  std::optional<GameSettings> document;
};

TEST_F(ConfigStatus, TheSettingsAnswerTheirVersionAsATag) {
  EXPECT_EQ(get("/v1/settings", {}).result_int(), 401) << "a key is needed";
  const auto settings = [&](std::optional<std::string> if_none_match = std::nullopt) {
    std::vector<std::pair<std::string, std::string>> headers = {{"x-api-key", kKey}};
    if (if_none_match) headers.emplace_back("if-none-match", *if_none_match);
    return get("/v1/settings", headers);
  };
  // With no source installed the endpoint gives a plain 404, with the same reason as for a game
  // without cached settings.
  const auto no_source = settings();
  EXPECT_EQ(no_source.result_int(), 404);
  EXPECT_EQ(json::Value::parse(no_source.body())["error"]["details"],
            (json::Value{{"game_id", kGame.to_string()}, {"reason", "settings_not_cached"}}));
  auto source = std::make_shared<TestSettings>();
  // Installed while the server is already running; the requests that follow use it without a new
  // bind.
  ASSERT_TRUE(set_settings_source(state_, source));
  EXPECT_EQ(settings().result_int(), 404) << "nothing cached for the game";

  // The version is stored bare and quoted for the tag: v7 is sent as "v7" with its quotes, while
  // settings_version in the body stays v7.
  source->put(GameSettings{"v7", {{"speed", 2}}});
  const auto fresh = settings();
  EXPECT_EQ(fresh.result_int(), 200);
  EXPECT_EQ(fresh[http::field::etag], "\"v7\"");
  EXPECT_EQ(fresh.body(), R"({"game_id":")" + kGame.to_string() + R"(","settings":{"speed":2},"settings_version":"v7"})");
  const auto same = settings("\"v1\", \t\"v7\" ,\"v9\"");
  EXPECT_EQ(same.result_int(), 304);
  EXPECT_EQ(same[http::field::etag], "\"v7\"");
  EXPECT_TRUE(same.body().empty());
  EXPECT_EQ(settings("v7").result_int(), 200) << "the tag is quoted";
  EXPECT_EQ(settings("W/\"v7\"").result_int(), 200);

  // Settings without a version have no tag to compare, so the old "v7" cannot produce a 304, the
  // header is absent and settings_version is null.
  source->put(GameSettings{std::nullopt, {{"speed", 3}}});
  const auto untagged = settings("\"v7\"");
  EXPECT_EQ(untagged.result_int(), 200);
  EXPECT_EQ(untagged.count(http::field::etag), 0U);
  EXPECT_TRUE(json::Value::parse(untagged.body())["settings_version"].is_null());

  // A control character cannot go into a header value, so this version cannot become a tag and the
  // request ends as an internal error.
  source->put(GameSettings{"bad\x01", {}});
  const auto bad = settings();
  EXPECT_EQ(bad.result_int(), 500);
  EXPECT_EQ(json::Value::parse(bad.body())["error"]["code"], "COMMON_INTERNAL");
}

}  // namespace
}  // namespace config_status_test
}  // namespace qv::local_api
