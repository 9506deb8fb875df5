// Tests of the local API's start and port changes over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "local_api/capture_link.hpp"
#include "local_api/local_api.hpp"
#include "local_api/status_object.hpp"
#include "local_api/ui_emitter.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/local_api/overlay_source.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::local_api {
namespace local_api_test {
namespace {

namespace la = qv::local_api;
using boost::asio::ip::tcp;

namespace websocket = boost::beast::websocket;

// The key a game sends in the events URL. The cache holds it by its SHA-256, so add_game_key
// hashes it before storing.
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

class NoToken final : public control_channel::TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> access_token() override {
    co_return std::unexpected(control_channel::SessionError::ended());
  }
  boost::asio::awaitable<std::expected<std::string, control_channel::SessionError>> refresh_access_token() override {
    co_return std::unexpected(control_channel::SessionError::ended());
  }
};

// Signed out on both calls, so no token can be had to look a game key up. The key that GameSocket
// sends has to be in the key cache already, where add_game_key puts it.
class SignedOutTokens final : public ResolverTokens {
 public:
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> access_token() override {
    co_return std::unexpected(TokenFailure::SignedOut);
  }
  boost::asio::awaitable<std::expected<std::string, TokenFailure>> refresh_after_expired() override {
    co_return std::unexpected(TokenFailure::SignedOut);
  }
};

text::Uuid uuid_of(const char* text) { return *text::Uuid::parse_canonical(text); }

// The status line of a GET on 127.0.0.1:`port`, or "refused".
std::string status_line(std::uint16_t port, const std::string& path, const std::string& host) {
  // The calls below block, so the io_context only carries the socket and is not run. A connect
  // that fails for whatever reason reads as "refused", and a connection that ends before a full
  // first line as "closed".
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), error);
  if (error) return "refused";
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request), error);
  boost::asio::streambuf answer;
  // read_until may take in more than the first line; getline then picks that line out of the
  // buffer.
  boost::asio::read_until(socket, answer, "\r\n", error);
  if (error) return "closed";
  std::istream lines(&answer);
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Asks for a path with no route under the matching Host. A 404 therefore shows that the server
// listens on the port and let the Host through, as a wrong Host gets 403.
std::string local_status(std::uint16_t port) {
  return status_line(port, "/nowhere", "127.0.0.1:" + std::to_string(port));
}

class LocalApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    registry_ = std::make_shared<control::LiveRegistry>(*database_, std::make_shared<control_channel::Outbox>(), *clock_);
  }

  std::shared_ptr<control::LiveRegistry> registry_;

  // Builds the API without listening; start does that. Port 0 leaves the choice to the system, so
  // tests read the real one from state()->port after the start. No user is signed in.
  std::shared_ptr<LocalApi> make(std::uint16_t port, std::string overlay_cdn_base = "https://overlays.example.com") {
    auto built = LocalApi::create(LocalApiParts{
        .runtime = &runtime_,
        .clock = clock_,
        .database = *database_,
        .current_user_id = [] { return std::optional<std::string>(); },
        .tokens = std::make_shared<SignedOutTokens>(),
        .api_base_url = "http://127.0.0.1:9",
        .agent_version = "0.1.0",
        .registry = registry_,
        .config_cache = cache_,
        .config_sync = std::make_shared<control::ConfigSync>(control::ConfigSyncParts{
            *database_, cache_, std::make_shared<control_channel::ControlApi>("http://127.0.0.1:9", "0.1.0"),
            std::make_shared<NoToken>(), clock_.get(), async::broadcast<control::ConfigUpdated>(4)}),
        .capture_state = {},
        .control_status = {},
        .port = port,
        .language = "es",
        .overlay_cdn_base_url = std::move(overlay_cdn_base),
    });
    EXPECT_TRUE(built.has_value());
    return *built;
  }

  // Gives back no result: a start that couldn't listen is seen in state()->listen_error() and in
  // the log.
  void start(LocalApi& api) { async::block_on(runtime_, api.start()); }
  // Publishes the whole burst before the capture link runs, so the link finds it queued at once,
  // then runs the link to the bus's end.
  void link_queued_burst(LocalApi& api, std::vector<tiktok_capture::CaptureEvent> burst) {
    // The bus sits in an optional so that reset can destroy it, which is how the link learns that
    // no more events come. The receiver is taken before the first publish so that it gets the
    // whole burst.
    std::optional<tiktok_capture::CaptureBus> bus(std::in_place);
    auto receiver = async::block_on(runtime_, bus->subscribe());
    for (tiktok_capture::CaptureEvent& event : burst) async::block_on(runtime_, bus->publish(std::move(event)));
    const CaptureLinkParts parts{&runtime_, registry_, api.state(), &api.dispatcher()};
    async::TaskHandle link = runtime_.spawn(run_capture_link(std::move(receiver), parts));
    bus.reset();
    link.wait();
  }
  // Blocks the calling thread until the move is over, so tests that must act meanwhile call it
  // through std::async.
  std::expected<void, la::ServeError> restart(LocalApi& api, std::uint16_t port) {
    return async::block_on(runtime_, api.restart_server(port));
  }

  std::shared_ptr<control::ConfigCache> cache_ = std::make_shared<control::ConfigCache>();
  testing::TempFolder folder_{"local-api"};
  async::Runtime runtime_;
  std::optional<db::Database> database_;
  // Starts at 2026-01-01T00:00:00.000Z and moves only when a test advances it, so waits on this
  // clock don't depend on real time.
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(1'767'225'600'000, 0);
};

// A port held by another listener for the test's length.
struct HeldPort {
  boost::asio::io_context io;
  // Binding to port 0 picks a free port, and this constructor also starts listening, so another
  // listener can't take that port until the struct is gone.
  tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)};
  [[nodiscard]] std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

TEST_F(LocalApiTest, TheStartCreatesTheTablesAndListensAndTheSamePortChangesNothing) {
  log::ScopedCapture capture;
  auto api = make(0);
  start(*api);
  const std::uint16_t port = api->state()->port.load();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(api->state()->server.listening());
  EXPECT_FALSE(api->state()->listen_error());
  EXPECT_EQ(local_status(port), "HTTP/1.1 404 Not Found");
  // The Host check comes before routing: the same path gives 403 instead of 404 when the Host
  // isn't the local address.
  EXPECT_EQ(status_line(port, "/nowhere", "evil.example:80"), "HTTP/1.1 403 Forbidden");
  auto hub = api->state()->hub.subscribe();

  // There is still one listening event and no message on the hub, so the server was left running
  // instead of being closed and bound again.
  ASSERT_TRUE(restart(*api, port).has_value());
  EXPECT_EQ(capture.sink().events_with_key("local_api.listening").size(), 1U);
  EXPECT_FALSE(hub.try_recv());
  EXPECT_EQ(local_status(port), "HTTP/1.1 404 Not Found");

  // The fixture doesn't create the rule tables itself, so a count of 2 shows that the start did.
  auto tables = async::block_on(runtime_, database_->read([](db::Connection& c) -> std::expected<std::int64_t, db::Error> {
    auto statement = c.prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('rules_cooldowns', 'rules_counters')");
    if (!statement) return std::unexpected(statement.error());
    static_cast<void>(statement->step());
    return statement->column_int64(0);
  }));
  EXPECT_EQ(tables, 2);
}

TEST_F(LocalApiTest, APortChangeMovesTheServerAndShutsTheOldOneDown) {
  log::ScopedCapture capture;
  auto api = make(0);
  start(*api);
  const std::uint16_t old_port = api->state()->port.load();
  // Subscribed before the move, so the Shutdown sent on the hub during it is still there to read.
  auto hub = api->state()->hub.subscribe();

  ASSERT_TRUE(restart(*api, 0).has_value());  // 0: the system chooses
  const std::uint16_t new_port = api->state()->port.load();
  EXPECT_NE(new_port, old_port);
  EXPECT_EQ(api->state()->server.get()->port(), new_port);
  EXPECT_EQ(local_status(new_port), "HTTP/1.1 404 Not Found");
  // By the time restart returns, the old listener is closed and a new connection to it fails.
  EXPECT_EQ(local_status(old_port), "refused");
  auto shutdown = hub.try_recv();
  ASSERT_TRUE(shutdown);
  // Index 0 of the received variant holds the hub's message; checking it first keeps the
  // std::get<0> below from throwing.
  ASSERT_EQ(shutdown->index(), 0U);
  EXPECT_TRUE(std::holds_alternative<la::hub::Shutdown>(std::get<0>(*shutdown)));
}

// A game connected to the events WebSocket of `port`, its hello read.
class GameSocket {
 public:
  // The connect, handshake and read overloads used here throw on failure, so a built GameSocket
  // has been admitted with kKey and has received its hello.
  explicit GameSocket(std::uint16_t port) : ws_(io_) {
    ws_.next_layer().connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
    timeval limit{5, 0};
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/v1/events?key=" + kKey);
    boost::beast::flat_buffer hello;
    ws_.read(hello);
    hello_ = boost::beast::buffers_to_string(hello.data());
  }
  [[nodiscard]] const std::string& hello() const { return hello_; }
  [[nodiscard]] websocket::stream<tcp::socket>& ws() { return ws_; }

 private:
  boost::asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  std::string hello_;
};

// Puts the game's resolution in the key cache, so the events WebSocket accepts kKey with no
// signed-in user. An ASSERT in a helper ends just the helper, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void add_game_key(const db::Database& database, std::int64_t now_ms) {
  auto keys = la::SqliteKeyResolutionStore::open(database.path());
  ASSERT_TRUE(keys.has_value()) << keys.error();
  // `now_ms` comes from the fixture's clock, so the entry is new as measured by the clock the API
  // runs on.
  la::Resolution game{uuid_of("0190b000-0000-7000-8000-000000000001"), uuid_of("0190b000-0000-7000-8000-0000000000f1"),
                      "qvn_live_ABCD", std::nullopt, "racer", "Racer", la::GamePlatform::Web, 0, now_ms};
  ASSERT_TRUE((*keys)->put(la::key_sha256_hex(kKey), game).has_value());
}

// The overlays the local API serves in these tests: one, with the id 7.
class OneOverlay final : public la::OverlaySource {
 public:
  std::optional<la::OverlayView> get(std::uint32_t id) const override {
    if (id != 7) return std::nullopt;
    la::OverlayView view;
    view.id = 7;
    view.kind = "gift_feed";
    view.lang = "es";
    view.pkg = json::Value{{"channel", "stable"}, {"source", "embedded"}, {"version", "1.2.2"}};
    return view;
  }
  std::vector<la::OverlayView> list() const override { return {*get(7)}; }
};

// The response head of a GET on 127.0.0.1:`port` sent with `origin`, lower-cased.
std::string head_with_origin(std::uint16_t port, const std::string& path, const std::string& origin) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nOrigin: " + origin + "\r\nConnection: close\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request));
  boost::asio::streambuf answer;
  boost::system::error_code error;
  // size counts the bytes up to and including the blank line. The buffer may already hold part of
  // the body, which the copy below leaves out.
  const std::size_t size = boost::asio::read_until(socket, answer, "\r\n\r\n", error);
  std::string head(boost::asio::buffers_begin(answer.data()), boost::asio::buffers_begin(answer.data()) + size);
  // Header names may come in either case, so callers search lower-case text, "http/1.1 200"
  // included. tolower isn't defined for negative char values, hence the unsigned char.
  std::ranges::transform(head, head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head;
}

// The status of a WebSocket upgrade on the overlay's socket sent with `origin`: 101 when it opened.
unsigned upgrade_status(std::uint16_t port, const std::string& origin) {
  boost::asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
  // The handshake builds the request itself, so the Origin header has to be added by a decorator
  // that is set before it.
  ws.set_option(websocket::stream_base::decorator(
      [origin](websocket::request_type& request) { request.set(boost::beast::http::field::origin, origin); }));
  websocket::response_type response;
  boost::beast::error_code error;
  // The response is filled in for a refused upgrade as well, so a 403 can be read from it; the
  // error alone wouldn't give the status.
  ws.handshake(response, "127.0.0.1:" + std::to_string(port), "/v1/overlays/7/ws", error);
  if (!error) ws.close(websocket::close_code::normal, error);
  return response.result_int();
}

// The overlay CDN's origin (the build's, or the loopback stand-in's the override names) may read
// an overlay and open its socket; any other origin may not.
TEST_F(LocalApiTest, TheOverlayCdnsOriginReadsOverlaysAndOtherOriginsAreRefused) {
  // Origins match on scheme, host and port. The first set varies host and scheme and adds "null".
  // The second base has a path, which its origin drops, and its set varies scheme and port. That
  // set also refuses the first case's origin, so a given base replaces the default.
  const struct {
    std::string cdn_base;
    std::string cdn_origin;
    std::vector<std::string> refused;
  } cases[] = {
      {"https://overlays.example.com", "https://overlays.example.com",
       {"https://evil.example.com", "http://overlays.example.com", "null"}},
      {"http://127.0.0.1:18555/packages", "http://127.0.0.1:18555",
       {"https://127.0.0.1:18555", "http://127.0.0.1:18556", "https://overlays.example.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cdn_base);
    auto api = make(0, c.cdn_base);
    ASSERT_TRUE(la::set_overlay_source(*api->state(), std::make_shared<OneOverlay>()));
    start(*api);
    const std::uint16_t port = api->state()->port.load();
    const std::string allowed = head_with_origin(port, "/v1/overlays/7", c.cdn_origin);
    EXPECT_TRUE(allowed.starts_with("http/1.1 200")) << allowed;
    // The header is "*" for the allowed origin and missing for a refused one, in which case a
    // browser withholds the answer from the page.
    EXPECT_NE(allowed.find("access-control-allow-origin: *"), std::string::npos) << allowed;
    EXPECT_EQ(upgrade_status(port, c.cdn_origin), 101U);
    for (const std::string& origin : c.refused) {
      SCOPED_TRACE(origin);
      EXPECT_EQ(head_with_origin(port, "/v1/overlays/7", origin).find("access-control-allow-origin"), std::string::npos);
      // CORS headers don't govern WebSockets, so the upgrade needs its own check of Origin and
      // answers 403.
      EXPECT_EQ(upgrade_status(port, origin), 403U);
    }
  }
}

TEST_F(LocalApiTest, AnOldServerThatDoesNotEndWithin2SecondsIsAborted) {
  ASSERT_NO_FATAL_FAILURE(add_game_key(*database_, clock_->now_ms()));
  auto api = make(0);
  start(*api);
  const std::uint16_t old_port = api->state()->port.load();
  GameSocket game(old_port);  // never answers the close, so its session holds the old server
  ASSERT_NE(game.hello().find("\"hello\""), std::string::npos);

  // Taken before the restart begins. The virtual clock doesn't move meanwhile, so the restart's
  // wait has to end at exactly this time.
  const std::int64_t grace_end = clock_->mono_ms() + kOldServerGraceMs;
  auto moved = std::async(std::launch::async, [&] { return restart(*api, 0); });
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the grace timer is set. Advancing earlier would move the clock first, and the
  // timer would then end one grace period after the new time, with nothing left to advance to it.
  // The 10 real seconds keep a restart that sets no timer from holding the loop forever.
  while (clock_->next_deadline_ms() != grace_end && std::chrono::steady_clock::now() < real_end) {
    std::this_thread::yield();
  }
  ASSERT_EQ(clock_->next_deadline_ms(), grace_end) << "the restart never waited for the old server";
  // The move is still open before the clock advances, so it is the end of the grace period, and
  // not a closed session, that completes it.
  EXPECT_EQ(moved.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock_->advance(kOldServerGraceMs);
  EXPECT_TRUE(moved.get().has_value());
  EXPECT_EQ(local_status(old_port), "refused");
  EXPECT_EQ(local_status(api->state()->port.load()), "HTTP/1.1 404 Not Found");
}

TEST_F(LocalApiTest, APortChangeClosesTheWebSocketSessionsGoingAway) {
  ASSERT_NO_FATAL_FAILURE(add_game_key(*database_, clock_->now_ms()));
  auto api = make(0);
  start(*api);
  GameSocket game(api->state()->port.load());
  EXPECT_NE(game.hello().find("\"hello\""), std::string::npos);
  websocket::stream<tcp::socket>& ws = game.ws();

  // The old server ends once its session has closed, which needs this client's close answer.
  auto moved = std::async(std::launch::async, [&] { return restart(*api, 0); });
  boost::beast::error_code error;
  // Reads until an error. Beast answers the server's close frame within read and then reports
  // error::closed, so this loop is also what lets the old server end without using up its grace
  // period.
  for (;;) {
    boost::beast::flat_buffer buffer;
    ws.read(buffer, error);
    if (error) break;
  }
  EXPECT_EQ(error, websocket::error::closed) << error.message();
  // 1001 is the WebSocket code for an endpoint that is going away, by which a client can tell a
  // moving server from a failure.
  EXPECT_EQ(ws.reason().code, 1001);
  EXPECT_EQ(ws.reason().reason, "going_away");
  EXPECT_TRUE(moved.get().has_value());
}

TEST_F(LocalApiTest, AHeldPortFailsTheStartAndALaterChangeListens) {
  log::ScopedCapture capture;
  HeldPort held;
  auto api = make(held.port());
  start(*api);
  EXPECT_FALSE(api->state()->server.listening());
  // A failed bind doesn't end the API: the reason is kept in listen_error until a later restart
  // succeeds and clears it.
  EXPECT_EQ(api->state()->listen_error(), "port_in_use");
  const auto failed = capture.sink().events_with_key("local_api.start_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("error"), "port in use: " + std::to_string(held.port()));

  ASSERT_TRUE(restart(*api, 0).has_value());
  EXPECT_TRUE(api->state()->server.listening());
  EXPECT_FALSE(api->state()->listen_error());
  EXPECT_EQ(local_status(api->state()->port.load()), "HTTP/1.1 404 Not Found");
}

TEST_F(LocalApiTest, AChangeToAHeldPortKeepsTheOldServer) {
  log::ScopedCapture capture;
  auto api = make(0);
  start(*api);
  const std::uint16_t port = api->state()->port.load();
  HeldPort held;
  // The new port fails, so the old server is kept: port still names it and it answers.
  // listen_error tells of the failed change even though the API is listening.
  const auto moved = restart(*api, held.port());
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().kind, la::ServeError::Kind::PortInUse);
  EXPECT_EQ(api->state()->port.load(), port);
  EXPECT_EQ(api->state()->listen_error(), "port_in_use");
  EXPECT_EQ(local_status(port), "HTTP/1.1 404 Not Found");
  const auto warned = capture.sink().events_with_key("local_api.port_change_failed");
  ASSERT_EQ(warned.size(), 1U);
  EXPECT_EQ(warned[0].text("error"), "port in use: " + std::to_string(held.port()));
}

// A base event with a user but without gift, like or viewer data; tests fill in the part that fits
// the kind.
tiktok_decoder::LiveEvent live_event(tiktok_decoder::EventKind kind) {
  tiktok_decoder::LiveEvent event;
  event.id = "tt:1";
  event.type = kind;
  event.ts = "2026-01-01T00:00:01.000Z";
  event.live_id = uuid_of("0190a000-0000-7000-8000-0000000000ff");  // the capture's; replaced
  event.room_id = "7";
  tiktok_decoder::LiveUser user;
  user.user_id = "1";
  user.unique_id = "ana";
  user.nickname = "Ana";
  event.user = user;
  return event;
}

tiktok_decoder::LiveEvent comment_with_id(std::string id) {
  tiktok_decoder::LiveEvent event = live_event(tiktok_decoder::EventKind::Comment);
  event.id = std::move(id);
  return event;
}

// The two lives of the burst tests.
const tiktok_capture::LiveInfo kFirstLive{"7", "rosa", uuid_of("0190a000-0000-7000-8000-00000000000a"), 1'000, false};
// Same room and name as the first live, with another live id and start. A link that told lives
// apart by room would take the two for one.
const tiktok_capture::LiveInfo kSecondLive{"7", "rosa", uuid_of("0190a000-0000-7000-8000-00000000000b"), 9'000, false};

TEST_F(LocalApiTest, TheCaptureLinkKeepsTheLiveCountsEventsAndReachesTheGames) {
  auto api = make(0);
  const text::Uuid game = uuid_of("0190b000-0000-7000-8000-000000000001");
  // Asked for before events flow, so the dispatcher has a game to deliver to from the first event
  // on.
  const auto feed = api->dispatcher().game_feed_for(game, "Racer");
  std::optional<tiktok_capture::CaptureBus> bus;
  async::TaskHandle link;
  // Called twice: the second bus and link are new, while the registry and dispatcher carry on with
  // the live of the first.
  const auto open_link = [&] {
    bus.emplace();
    auto receiver = async::block_on(runtime_, bus->subscribe());
    const CaptureLinkParts parts{&runtime_, registry_, api->state(), &api->dispatcher()};
    link = runtime_.spawn(run_capture_link(std::move(receiver), parts));
  };
  // The link ends once the bus is gone and it has handled everything published.
  const auto close_link = [&] {
    bus.reset();
    link.wait();
  };
  const auto publish = [&](tiktok_capture::CaptureEvent event) { async::block_on(runtime_, bus->publish(std::move(event))); };
  auto ui_feed = api->state()->ui_feed.subscribe();
  open_link();

  log::ScopedCapture capture;
  publish(live_event(tiktok_decoder::EventKind::Comment));  // no live yet: dropped
  const tiktok_capture::LiveInfo first{"7", "rosa", uuid_of("0190a000-0000-7000-8000-00000000000a"), 1'000, false};
  const tiktok_capture::LiveInfo second{"7", "rosa", uuid_of("0190a000-0000-7000-8000-00000000000b"), 9'000, true};
  publish(tiktok_capture::LiveStarted{first});
  publish(tiktok_capture::LiveStarted{first});  // the same live again changes nothing
  tiktok_decoder::LiveEvent gift = live_event(tiktok_decoder::EventKind::Gift);
  gift.gift = tiktok_decoder::LiveGift{};
  gift.gift->gift_id = "5655";
  gift.gift->name = "Rose";
  gift.gift->count = 5;
  gift.gift->diamonds_unit = 10;
  gift.gift->diamonds_total = 50;
  publish(gift);
  // Viewers is a level and not a sum or a peak: after 120 and 80 the counter is 80.
  for (std::uint64_t viewers : {120U, 80U}) {
    tiktok_decoder::LiveEvent seen = live_event(tiktok_decoder::EventKind::Viewers);
    seen.viewers = tiktok_decoder::LiveViewers{viewers, std::nullopt};
    publish(seen);
  }
  // The first number of each like is 1 and the second runs from 1 to 10. The counter ends at 10,
  // the sum of the first; adding up the second would give 55.
  for (int i = 0; i < 10; ++i) {
    tiktok_decoder::LiveEvent like = live_event(tiktok_decoder::EventKind::Like);
    like.like = tiktok_decoder::LiveLike{1, static_cast<std::uint64_t>(i + 1)};
    publish(like);
  }
  // Counted, it would raise diamonds to 100 and gifts to 10; they stay at 50 and 5, yet the game's
  // feed gets the event.
  tiktok_decoder::LiveEvent test_gift = gift;
  test_gift.test = true;
  publish(test_gift);  // reaches the games, counts nothing
  close_link();
  // Read once the link has ended, when the published events have been handled, and while the first
  // live is still open.
  const control::SummarySnapshot during = registry_->summary_snapshot();
  open_link();
  // The first live got no end event. The start of another one closes it, with the reason
  // "live_ended", while the second ends by its own event with "user_stop".
  publish(tiktok_capture::LiveStarted{second});
  publish(tiktok_capture::LiveEnded{second.live_id, 20'000, tiktok_capture::EndReason::UserStop});
  close_link();

  EXPECT_EQ(capture.sink().events_with_key("local_api.event.no_live").size(), 1U);
  EXPECT_EQ(during.live_id, first.live_id);
  EXPECT_EQ(during.counters.diamonds, 50U);
  EXPECT_EQ(during.counters.gifts, 5U);
  EXPECT_EQ(during.counters.viewers, 80U);
  EXPECT_EQ(during.counters.likes, 10U);
  const auto entries = feed->feed().entries_after(0);
  ASSERT_EQ(entries.size(), 14U);  // gift, two viewers, ten likes, the test gift
  EXPECT_EQ(game_copy(*entries[0])["live_id"], first.live_id.to_string());
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e->type == "like"; }), 10);
  // Each dispatch result reaches the UI feed, in order.
  std::vector<std::string> fed;
  while (auto item = ui_feed.try_recv()) {
    const auto& summary = std::get<la::UiFeedItem>(*item);
    ASSERT_EQ(summary->games.size(), 1U);
    EXPECT_EQ(summary->games[0].game_id, game);
    fed.push_back(ui_feed_item(*summary)["event"]["type"]);
  }
  ASSERT_EQ(fed.size(), entries.size());
  // Both feeds keep one order: entry i of the game's feed and item i of the UI feed have the same
  // type.
  for (std::size_t i = 0; i < fed.size(); ++i) EXPECT_EQ(fed[i], entries[i]->type) << i;
  const auto ended = capture.sink().events_with_key("control.live.ended");
  ASSERT_EQ(ended.size(), 2U);
  EXPECT_EQ(ended[0].text("live_id"), first.live_id.to_string());
  EXPECT_EQ(ended[0].text("reason"), "live_ended");
  EXPECT_EQ(ended[1].text("reason"), "user_stop");
  EXPECT_EQ(capture.sink().events_with_key("control.live.started").size(), 2U);
  EXPECT_FALSE(registry_->current_live());
  // The link queues its "lives" rows without waiting; a job behind them on the writer waits them out.
  ASSERT_TRUE(async::block_on(runtime_, database_->write([](db::Connection&) -> std::expected<void, db::Error> {
                return {};
              })).has_value());
  auto lives = async::block_on(runtime_, database_->read([](db::Connection& c) -> std::expected<std::int64_t, db::Error> {
    auto statement = c.prepare("SELECT count(*) FROM lives WHERE ended_at IS NOT NULL");
    if (!statement) return std::unexpected(statement.error());
    static_cast<void>(statement->step());
    return statement->column_int64(0);
  }));
  EXPECT_EQ(lives, 2);
}

// Everything is queued before the link runs, so it takes the burst at once: events between the
// live's start and end still follow the lives in arrival order.
TEST_F(LocalApiTest, TheCaptureLinkHandlesAQueuedBurstInArrivalOrder) {
  auto api = make(0);
  const auto feed = api->dispatcher().game_feed_for(uuid_of("0190b000-0000-7000-8000-000000000001"), "Racer");
  // The comment before the first start and the one after the end have no live and are dropped. The
  // rest must carry the live that was current at their place in the burst, not the one current
  // when the link began to run.
  std::vector<tiktok_capture::CaptureEvent> burst{comment_with_id("tt:before"),
                                                  tiktok_capture::LiveStarted{kFirstLive},
                                                  comment_with_id("tt:a1"),
                                                  comment_with_id("tt:a2"),
                                                  tiktok_capture::LiveStarted{kSecondLive},
                                                  comment_with_id("tt:b1"),
                                                  tiktok_capture::LiveEnded{kSecondLive.live_id, 20'000,
                                                                            tiktok_capture::EndReason::UserStop},
                                                  comment_with_id("tt:after")};
  log::ScopedCapture capture;
  link_queued_burst(*api, std::move(burst));

  EXPECT_EQ(capture.sink().events_with_key("local_api.event.no_live").size(), 2U);
  const auto entries = feed->feed().entries_after(0);
  ASSERT_EQ(entries.size(), 3U);
  // tt:a2 and tt:b1 sit on either side of the second start, so a link that handled a start ahead
  // of the events queued before it would give tt:a2 the wrong live.
  const std::vector<std::pair<std::string, text::Uuid>> expected{
      {"tt:a1", kFirstLive.live_id}, {"tt:a2", kFirstLive.live_id}, {"tt:b1", kSecondLive.live_id}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json::Value copy = game_copy(*entries[i]);
    EXPECT_EQ(copy["id"], expected[i].first) << i;
    EXPECT_EQ(copy["live_id"], expected[i].second.to_string()) << i;
  }
  EXPECT_FALSE(registry_->current_live());
}

// A burst longer than the link takes at once: the rest is taken on the blocking pool while the
// first part is handled there, a trip ends after the most it takes at once, and a live start in
// what was taken there still waits its turn. a1, 300 more and a2 belong to the first live, b1 to
// the second; the events before the first start and after the end have no live.
TEST_F(LocalApiTest, TheCaptureLinkTakesALongBurstInTurnsAndKeepsTheLivesInOrder) {
  auto api = make(0);
  const auto feed = api->dispatcher().game_feed_for(uuid_of("0190b000-0000-7000-8000-000000000001"), "Racer");
  constexpr std::size_t kMore = 300;
  std::vector<tiktok_capture::CaptureEvent> burst{comment_with_id("tt:before"),
                                                  tiktok_capture::LiveStarted{kFirstLive}, comment_with_id("tt:a1")};
  for (std::size_t i = 0; i < kMore; ++i) burst.emplace_back(comment_with_id("tt:more"));
  burst.emplace_back(comment_with_id("tt:a2"));
  burst.emplace_back(tiktok_capture::LiveStarted{kSecondLive});
  burst.emplace_back(comment_with_id("tt:b1"));
  burst.emplace_back(tiktok_capture::LiveEnded{kSecondLive.live_id, 20'000, tiktok_capture::EndReason::UserStop});
  burst.emplace_back(comment_with_id("tt:after"));
  log::ScopedCapture capture;
  link_queued_burst(*api, std::move(burst));

  EXPECT_EQ(capture.sink().events_with_key("local_api.event.no_live").size(), 2U);
  const auto entries = feed->feed().entries_after(0);
  // tt:a1, the 300, tt:a2 and tt:b1 make 303 entries; the two comments without a live are absent.
  ASSERT_EQ(entries.size(), kMore + 3);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only the last entry, at index 302, came after the second start; the ones before it belong to
    // the first live.
    const text::Uuid& live = i + 1 < entries.size() ? kFirstLive.live_id : kSecondLive.live_id;
    EXPECT_EQ(game_copy(*entries[i])["live_id"], live.to_string()) << i;
  }
  // The 300 share one id, so three named events mark the places: tt:a1 at 0, tt:a2 at 301 after
  // indices 1 to 300, and tt:b1 at 302. An event lost, repeated or moved across them shifts an
  // index.
  const std::vector<std::pair<std::size_t, std::string>> named{{0, "tt:a1"}, {kMore + 1, "tt:a2"}, {kMore + 2, "tt:b1"}};
  for (const auto& [at, id] : named) EXPECT_EQ(game_copy(*entries[at])["id"], id) << at;
  EXPECT_FALSE(registry_->current_live());
}

TEST_F(LocalApiTest, TheStatusObjectShowsAFailedBindAndAConnectedGameReachesTheRegistry) {
  HeldPort held;
  auto api = make(held.port());
  start(*api);
  // Comparing the text fixes the order of the fields too. port names the requested port though the
  // API isn't listening there, and live, counters and active_game are null rather than left out.
  EXPECT_EQ(json::to_text(status_snapshot_value(*api->state(), *registry_)),
            R"({"port":)" + std::to_string(held.port()) +
                R"(,"listening":false,"listen_error":"port_in_use","tiktok_state":"disconnected","control_channel":"offline","live":null,"counters":null,"connected_count":0,"connected_games":[],"active_game":null})");

  la::Resolution game;
  game.game_id = uuid_of("0190b000-0000-7000-8000-000000000001");
  game.name = "Racer";
  game.platform = la::GamePlatform::Web;
  // Admits the game straight into the state, without a socket. The status then counts one
  // WebSocket connection, begun at the clock's start time.
  const auto admitted = la::admit_game(*api->state(), game, la::ConnectionKind::WebSocket);
  const json::OrderedValue status = status_snapshot_value(*api->state(), *registry_);
  EXPECT_EQ(status["connected_count"], 1);
  EXPECT_EQ(json::to_text(status["connected_games"]),
            R"([{"game_id":"0190b000-0000-7000-8000-000000000001","name":"Racer","platform":"web","ws_connections":1,"polling":false,"connected_since":"2026-01-01T00:00:00.000Z","game_session_id":null}])");
  // The registry now holds the game: a live that begins asks for its configuration.
  auto wanted = registry_->subscribe_games();
  // The subscription comes first, so the request that begin_live makes for the connected game is
  // waiting in the receiver when try_recv looks for it.
  registry_->begin_live(uuid_of("0190a000-0000-7000-8000-00000000000a"), "7", "rosa", false, 1'000);
  const auto first = wanted.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<text::Uuid>(*first), game.game_id);
  const json::OrderedValue during = status_snapshot_value(*api->state(), *registry_);
  EXPECT_EQ(json::to_text(during["counters"]), R"({"diamonds":0,"gifts":0,"likes":0,"comments":0,"viewers":0})");
}

// Values outside the range must give nothing instead of being narrowed: 65536 cut to 16 bits is 0,
// a valid request for a system-chosen port, and -1 would be 65535. A fraction, a quoted number, a
// missing key, an array and text that isn't JSON give nothing too.
TEST(ChangedPortTest, OnlyAnIntegerPortFrom0To65535Counts) {
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {R"({"local_api_port":17921})", 17921}, {R"({"local_api_port":0})", 0},
      {R"({"local_api_port":65535})", 65535}, {R"({"local_api_port":65536})", std::nullopt},
      {R"({"local_api_port":-1})", std::nullopt}, {R"({"local_api_port":17921.5})", std::nullopt},
      {R"({"local_api_port":"17921"})", std::nullopt}, {R"({"autostart":true})", std::nullopt},
      {R"([17921])", std::nullopt}, {"not json", std::nullopt}};
  for (const auto& [payload, port] : cases) EXPECT_EQ(changed_port(payload), port) << payload;
}

}  // namespace
}  // namespace local_api_test
}  // namespace qv::app::local_api
