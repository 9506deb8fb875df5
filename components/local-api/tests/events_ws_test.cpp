// Tests of the events WebSocket over a real server and a real client on 127.0.0.1: the upgrade's
// checks, hello and the cursor rules, live delivery through the filter, the hub's messages, ping
// and pong on the virtual clock, the size limit and live start.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/live_start.hpp"
#include "qv/local_api/poll_query.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/settings_source.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace events_ws_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using testing::uuid;

const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const text::Uuid kGame = uuid("0190a000-0000-7000-8000-00000000000a");
constexpr std::int64_t kStartMs = 1'714'557'600'000;

// The test game as the resolver answers it for kKey.
Resolution racer() {
  Resolution r = testing::game_resolution(kGame, "Racer", GamePlatform::Gta, 4);
  r.key_id = uuid("0190f000-0000-7000-8000-0000000000ff");
  return r;
}

class MemoryKeys final : public KeyResolutionStore {
 public:
  std::expected<std::optional<Resolution>, std::string> get(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    const auto found = rows_.find(hash);
    return found == rows_.end() ? std::optional<Resolution>() : std::optional<Resolution>(found->second);
  }
  std::expected<void, std::string> put(const std::string& hash, const Resolution& r) override {
    std::lock_guard lock(mutex_);
    rows_[hash] = r;
    return {};
  }
  std::expected<bool, std::string> remove(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    return rows_.erase(hash) != 0;
  }
  std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() override { return {}; }

 private:
  std::mutex mutex_;
  std::map<std::string, Resolution> rows_;
};

class AlreadyLiveStarter final : public LiveStarter {
 public:
  boost::asio::awaitable<LiveStartOutcome> start(LiveStartRequest) override {
    co_return live_start::AlreadyLive{"0190c000-0000-7000-8000-000000000001"};
  }
};

// A blocking client whose reads give up after 5 s instead of hanging the test.
class Client {
 public:
  // A `receive_buffer` in bytes keeps the kernel from taking more than that ahead of the reads.
  Client(std::uint16_t port, const std::string& target, std::optional<std::string> header_key = std::nullopt,
         int receive_buffer = 0)
      : ws_(io_) {
    ws_.next_layer().open(tcp::v4());
    if (receive_buffer > 0) {
      setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    timeval limit{5, 0};
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind == websocket::frame_type::pong) pongs_.emplace_back(payload);
    });
    if (header_key) {
      ws_.set_option(websocket::stream_base::decorator(
          [key = *header_key](websocket::request_type& request) { request.set("x-api-key", key); }));
    }
    ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), target, error_);
  }
  [[nodiscard]] bool open() const { return !error_; }
  [[nodiscard]] unsigned status() const { return response_.result_int(); }
  [[nodiscard]] std::string body() const { return response_.body(); }

  json::Value read() { return json::Value::parse(read_text()); }
  std::string read_text() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  // A WebSocket ping frame; the pongs that came back, in order, as the reads went past them.
  void ping(const std::string& payload) { ws_.ping(websocket::ping_data(payload.c_str())); }
  [[nodiscard]] const std::vector<std::string>& pongs() const { return pongs_; }
  // Reads until the server closes; its close code.
  std::uint16_t close_code() { return close_reason().code; }
  // Reads until the server closes; the code and reason of its close frame.
  websocket::close_reason close_reason() {
    for (;;) {
      beast::flat_buffer buffer;
      beast::error_code error;
      ws_.read(buffer, error);
      if (error) return ws_.reason();
    }
  }
  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  beast::error_code error_;
  std::vector<std::string> pongs_;
};

class EventsWs : public ::testing::Test {
 protected:
  void SetUp() override {
    RouteHandlers handlers;
    handlers.events_ws = events_ws_handler(state_, keys_, dispatcher_, runtime_);
    auto bound = local_api_bind(state_, runtime_, 0, handlers);
    ASSERT_TRUE(bound);
    server_.emplace(*bound);
  }
  void TearDown() override {
    server_->stop();
    server_->wait();
  }
  LocalApiPorts ports() const { return testing::served_ports(live_, configs_, clock_); }
  std::string target(const std::string& query) const { return "/v1/events?key=" + kKey + query; }
  GameFeed& feed() { return dispatcher_.game_feed_for(kGame, "Racer")->feed(); }
  void append(const std::string& type) { feed().append(json::Value{{"type", type}, {"n", ++appended_}}, clock_->now_ms()); }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 1'000'000);
  std::shared_ptr<testing::FakeLivePort> live_ = std::make_shared<testing::FakeLivePort>();
  std::shared_ptr<testing::FakeConfigPort> configs_ = std::make_shared<testing::FakeConfigPort>();
  static LocalApiOptions options() {
    LocalApiOptions out;
    out.agent_version = "0.9.1";
    return out;
  }
  LocalApiState state_{options(), ports(), {}};
  KeyResolverService keys_{std::make_shared<MemoryKeys>(), std::make_shared<testing::FixedResolver>(racer(), kKey),
                           clock_, state_.hub, runtime_};
  Dispatcher dispatcher_{configs_, std::make_shared<testing::FakeEngineStateStore>(), clock_};
  std::optional<ServerHandle> server_;
  int appended_ = 0;
};

TEST_F(EventsWs, HelloDescribesTheConnection) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open()) << client.status() << " " << client.body();
  const json::Value hello = client.read();
  EXPECT_EQ(hello["type"], "hello");
  const json::Value& data = hello["data"];
  EXPECT_EQ(data["api"], "local/v1");
  EXPECT_EQ(data["agent_version"], "0.9.1");
  EXPECT_EQ(data["game_id"], kGame.to_string());
  EXPECT_EQ(data["game_name"], "Racer");
  EXPECT_EQ(data["platform"], "gta");
  EXPECT_EQ(data["config_version"], 4);
  EXPECT_EQ(data["types"], json::Value::array({"gift", "comment", "like", "follow", "share", "subscribe", "join",
                                               "viewers"}));
  EXPECT_EQ(data["reset"], false);
  EXPECT_TRUE(data["live"].is_null());
  EXPECT_EQ(data["server_time"], "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(data["cursor"], format_cursor(feed().epoch(), 0));
  EXPECT_EQ(json::to_text(hello).rfind(R"({"data":{"agent_version":"0.9.1","api":"local/v1",)", 0), 0U);
}

// The settings the game controls hold for a game, and the refreshes asked for.
class OneGameSettings final : public SettingsSource {
 public:
  std::optional<GameSettings> settings(const text::Uuid& game_id) const override {
    if (game_id != kGame) return std::nullopt;
    return GameSettings{"s3", {{"speed", 2}}};
  }
  void refresh_if_stale(const text::Uuid& game_id) override {
    const std::lock_guard lock(mutex);
    refreshed.push_back(game_id);
  }
  std::mutex mutex;
  std::vector<text::Uuid> refreshed;
};

TEST_F(EventsWs, HelloCarriesTheGamesSettingsAndAsksForAFreshCopy) {
  {
    Client client(server_->port(), target(""));
    ASSERT_TRUE(client.open());
    const json::Value data = client.read()["data"];
    EXPECT_EQ(data["settings"], json::Value::object());
    EXPECT_TRUE(data["settings_version"].is_null());
  }
  auto source = std::make_shared<OneGameSettings>();
  ASSERT_TRUE(state_.settings_source.set(source));
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  const json::Value data = client.read()["data"];
  EXPECT_EQ(data["settings"], (json::Value{{"speed", 2}}));
  EXPECT_EQ(data["settings_version"], "s3");
  const std::lock_guard lock(source->mutex);
  EXPECT_EQ(source->refreshed, std::vector<text::Uuid>{kGame});
}

TEST_F(EventsWs, CursorsDecideReplayAndReset) {
  append("gift");
  append("gift");
  append("gift");
  clock_->advance(11 * 60'000);
  append("like");  // the ring now holds only sequence 4
  const std::int64_t epoch = feed().epoch();
  struct Case {
    std::string query;
    bool reset;
    std::uint64_t start;
    std::vector<std::uint64_t> replayed;
  };
  const std::vector<Case> cases = {
      {"", false, 4, {}},
      {"&cursor=" + format_cursor(epoch, 3), false, 3, {4}},
      {"&cursor=" + format_cursor(epoch, 3) + "&types=gift", false, 3, {}},
      {"&cursor=" + format_cursor(epoch, 4), false, 4, {}},
      {"&cursor=" + format_cursor(epoch, 1), true, 4, {}},
      {"&cursor=" + format_cursor(epoch + 1, 3), true, 4, {}},
      {"&cursor=" + format_cursor(epoch, 9), true, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Client client(server_->port(), target(c.query));
    ASSERT_TRUE(client.open());
    const json::Value hello = client.read();
    EXPECT_EQ(hello["data"]["reset"], c.reset);
    EXPECT_EQ(hello["data"]["cursor"], format_cursor(epoch, c.start));
    // The replay is queued before anything the session answers, so a pong marks its end.
    client.send(R"({"type":"ping","data":{"ts":77}})");
    std::vector<std::uint64_t> replayed;
    for (json::Value message = client.read(); message["type"] == "event"; message = client.read()) {
      const std::string cursor = message["data"]["cursor"];
      replayed.push_back(std::stoull(cursor.substr(14)));
    }
    EXPECT_EQ(replayed, c.replayed);
  }

  // Live events follow, each once, with its own cursor.
  Client client(server_->port(), target("&cursor=" + format_cursor(epoch, 3)));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  EXPECT_EQ(client.read()["data"]["cursor"], format_cursor(epoch, 4));
  append("gift");
  const json::Value live = client.read();
  EXPECT_EQ(live["data"]["cursor"], format_cursor(epoch, 5));
  EXPECT_EQ(live["data"]["event"]["type"], "gift");
  client.send(R"({"type":"ping","data":{"ts":1}})");
  EXPECT_EQ(client.read()["type"], "pong");
}

TEST_F(EventsWs, HubMessagesForTheGame) {
  Client client(server_->port(), target("&types=gift"));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  append("like");  // filtered out
  state_.hub.send(hub::ConfigChanged{uuid("0190a000-0000-7000-8000-0000000000ee"), 9});
  state_.hub.send(hub::ConfigChanged{kGame, 7});
  state_.hub.send(hub::GameMessage{kGame, R"({"data":{"x":1},"type":"config_updated"})"});
  state_.hub.send(hub::KeyRevoked{"another", json::Value::object()});
  state_.hub.send(hub::KeyRevoked{key_sha256_hex(kKey), json::Value{{"code", "LOCAL_KEY_INVALID"}}});
  EXPECT_EQ(json::to_text(client.read()), R"({"data":{"config_version":7},"type":"config.changed"})");
  EXPECT_EQ(json::to_text(client.read()), R"({"data":{"x":1},"type":"config_updated"})");
  EXPECT_EQ(json::to_text(client.read()), R"({"data":{"code":"LOCAL_KEY_INVALID"},"type":"error"})");
  EXPECT_EQ(client.close_code(), 4401);

  Client second(server_->port(), target(""));
  ASSERT_TRUE(second.open());
  static_cast<void>(second.read());
  state_.hub.send(hub::Shutdown{});
  EXPECT_EQ(second.close_code(), 1001);
}

TEST_F(EventsWs, PingsPongsAndTheirDeadline) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  client.send(R"({"type":"ping","data":{"ts":1.5}})");
  client.send(R"({"type":"ping","data":{"ts":"5"}})");
  client.send(R"(not json)");
  client.send(R"({"type":"ping","data":{"ts":-5}})");
  EXPECT_EQ(json::to_text(client.read()), R"({"data":{"ts":-5},"type":"pong"})");

  clock_->advance(kWsPingIntervalMs);
  const json::Value ping = client.read();
  ASSERT_EQ(ping["type"], "ping");
  const std::int64_t ts = ping["data"]["ts"];
  EXPECT_EQ(ts, clock_->now_ms());
  client.send(R"({"type":"pong","data":{"ts":)" + std::to_string(ts + 1) + "}}");
  clock_->advance(kWsPongTimeoutMs);
  EXPECT_EQ(client.close_code(), 4408);
}

TEST_F(EventsWs, AnAnsweredPingKeepsTheSessionOpen) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  clock_->advance(kWsPingIntervalMs);
  const json::Value ping = client.read();
  client.send(R"({"type":"pong","data":{"ts":)" + std::to_string(ping["data"]["ts"].get<std::int64_t>()) + "}}");
  client.send(R"({"type":"ping","data":{"ts":1}})");  // answered after the pong was handled
  EXPECT_EQ(client.read()["type"], "pong");
  clock_->advance(kWsPongTimeoutMs);
  append("gift");
  EXPECT_EQ(client.read()["type"], "event");
}

TEST_F(EventsWs, MessagesOfEveryLengthArriveWhole) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  // The frame header holds the length in 7, 16 or 64 bits.
  const std::vector<std::size_t> lengths = {0, 125, 126, 65535, 65536, 200000};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    state_.hub.send(hub::GameMessage{kGame, std::string(lengths[i], static_cast<char>('a' + i))});
  }
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE(lengths[i]);
    EXPECT_EQ(client.read_text(), std::string(lengths[i], static_cast<char>('a' + i)));
  }
}

TEST_F(EventsWs, ControlFramesKeepTheirPlaceInABacklog) {
  // The game reads nothing while 6 MB of events queue up behind a small receive buffer, and
  // sends WebSocket pings meanwhile: the pongs come back whole, between whole event messages.
  Client client(server_->port(), target(""), std::nullopt, 4096);
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  constexpr int kEvents = 200;
  const std::string pad(30000, 'p');
  for (int n = 0; n < kEvents; ++n) feed().append(json::Value{{"type", "gift"}, {"n", n}, {"pad", pad}}, clock_->now_ms());
  client.ping("first");
  client.ping("second");
  for (int n = 0; n < kEvents; ++n) {
    const json::Value message = client.read();
    ASSERT_EQ(message["type"], "event");
    ASSERT_EQ(message["data"]["event"]["n"], n);
  }
  client.send(R"({"type":"ping","data":{"ts":3}})");
  EXPECT_EQ(client.read()["type"], "pong");
  EXPECT_EQ(client.pongs(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventsWs, AMessageOverTheLimitCloses1009MessageTooBig) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  client.send(std::string(70000, 'x'));
  const websocket::close_reason reason = client.close_reason();
  EXPECT_EQ(reason.code, 1009);
  EXPECT_EQ(reason.reason, "message_too_big");
}

TEST_F(EventsWs, KeysAreCheckedBeforeAnyUpgrade) {
  Client differing(server_->port(), target(""), std::string("qvn_live_abcdefghijklmnopqrstuvwxyz012345"));
  EXPECT_FALSE(differing.open());
  EXPECT_EQ(differing.status(), 401U);
  Client missing(server_->port(), "/v1/events");
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.status(), 401U);
  Client bad_types(server_->port(), target("&types=raid"));
  EXPECT_EQ(bad_types.status(), 422U);
  Client by_header(server_->port(), "/v1/events", kKey);
  EXPECT_TRUE(by_header.open());
}

TEST_F(EventsWs, LiveStartOverTheSocket) {
  Client client(server_->port(), target(""));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());
  client.send(R"({"type":"live.start.request","data":{"request_id":"r1"}})");
  const json::Value refused = client.read();
  EXPECT_EQ(refused["type"], "error");
  EXPECT_EQ(refused["data"]["code"], "LOCAL_LIVE_START_DISABLED");
  EXPECT_EQ(refused["data"]["details"]["request_id"], "r1");

  ASSERT_TRUE(state_.live_starter.set(std::make_shared<AlreadyLiveStarter>()));
  client.send(R"({"type":"live.start.request","data":{"request_id":")" + std::string(65, 'a') + R"("}})");
  EXPECT_EQ(json::to_text(client.read()),
            R"({"data":{"live_id":"0190c000-0000-7000-8000-000000000001","request_id":null,"status":"already_live"},"type":"live.start.accepted"})");
}

}  // namespace
}  // namespace events_ws_test
}  // namespace qv::local_api
