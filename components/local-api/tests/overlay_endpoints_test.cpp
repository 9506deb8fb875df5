// Tests of the overlay snapshot routes over real sockets on 127.0.0.1: the document, the path ids,
// the WebSocket's snapshots, folds, timer wake-ups, pings and closes on the virtual clock, and
// the Origin check of the upgrade.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/asset_files.hpp"
#include "qv/local_api/overlay_commands.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace overlay_endpoints_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Runs a real server for each test and talks to it as a client would, over plain HTTP through
// get() or over a WebSocket through WsClient. Overlays are placed with install(), gifts and
// commands go straight into the shared state_, and the resulting documents are read back from the
// socket. The server works on the threads of runtime_ but takes its time from clock_, which the
// tests advance by hand. A timing test therefore makes a change, waits in await_sleeper_at() until
// the session sleeps on the expected deadline, and only then advances the clock and reads.
constexpr std::int64_t kStartMs = 1'714'557'600'000;

// The test thread replaces the list while server threads may be reading it, so each access takes
// the mutex. Both readers return copies made under the lock, so a later put() cannot change or
// invalidate what a caller already holds.
class Overlays final : public OverlaySource {
 public:
  std::optional<OverlayView> get(std::uint32_t id) const override {
    const std::lock_guard lock(mutex_);
    for (const OverlayView& view : views_) {
      if (view.id == id) return view;
    }
    return std::nullopt;
  }
  std::vector<OverlayView> list() const override {
    const std::lock_guard lock(mutex_);
    return views_;
  }
  void put(std::vector<OverlayView> views) {
    const std::lock_guard lock(mutex_);
    views_ = std::move(views);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OverlayView> views_;
};

OverlayView overlay(std::uint32_t id, std::uint8_t count, std::string_view sources) {
  OverlayView view;
  view.id = id;
  view.kind = "top_gifters";
  view.style = "classic";
  view.title = "Top";
  view.count = count;
  view.lang = "es";
  view.params = {{"rows", 3}};
  view.pkg = {{"channel", "stable"}, {"source", "embedded"}, {"version", "1.0.0"}};
  // The parsed value needs a name: items() only refers to it, and a temporary inside the range-for
  // could be gone before the first iteration.
  const json::Value parsed = json::Value::parse(sources);
  for (const auto& [key, value] : parsed.items()) view.sources.emplace(key, value);
  return view;
}

constexpr std::string_view kBoard = R"({"board":{"op":"board","on":"gift","value":"gift.diamonds_total"}})";

class WsClient {
 public:
  // A failed connect throws, while a refused upgrade is kept in error_ and response_ for the test
  // to inspect. Without an origin the request carries no Origin header at all, which is a case of
  // its own for the server.
  WsClient(std::uint16_t port, const std::string& target, std::optional<std::string> origin = std::nullopt) : ws_(io_) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    timeval limit{5, 0};
    setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (origin) {
      ws_.set_option(websocket::stream_base::decorator(
          [value = *origin](websocket::request_type& request) { request.set(http::field::origin, value); }));
    }
    // Beast runs this callback from inside a read call, so pings grows only while the client is
    // reading. Check it after a read, not straight after advancing the clock.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++pings;
    });
    ws_.handshake(response_, "127.0.0.1:" + std::to_string(port), target, error_);
  }
  [[nodiscard]] bool open() const { return !error_; }
  [[nodiscard]] unsigned status() const { return response_.result_int(); }
  [[nodiscard]] std::string body() const { return response_.body(); }
  // Uses the throwing overload, so a connection that closes instead of delivering a message fails
  // the test with an exception.
  json::Value read() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return json::Value::parse(beast::buffers_to_string(buffer.data()));
  }
  // Snapshots still queued ahead of the close frame are read and dropped. The loop ends at the
  // first read error, and by then Beast has stored the code and text of the peer's close frame, if
  // one came.
  websocket::close_reason closed() {
    for (;;) {
      beast::flat_buffer buffer;
      beast::error_code error;
      ws_.read(buffer, error);
      if (error) return ws_.reason();
    }
  }
  int pings = 0;

 private:
  // Must stay declared before ws_, which is constructed on it and has to be destroyed first.
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  beast::error_code error_;
};

class OverlayEndpoints : public ::testing::Test {
 protected:
  // The handlers are built from state_ before binding. Port 0 asks the system for a free port, so
  // tests must take the real number from server_->port().
  void SetUp() override {
    RouteHandlers handlers;
    handlers.overlay_snapshot = overlay_get_handler(state_);
    handlers.overlay_ws = overlay_ws_handler(state_);
    handlers.overlay_page = overlay_page_handler(state_);
    handlers.overlay_asset = overlay_asset_handler(state_);
    auto bound = local_api_bind(state_, runtime_, 0, handlers);
    ASSERT_TRUE(bound);
    server_.emplace(*bound);
  }
  // Waiting here ends the server's work while state_, clock_ and runtime_ still exist; they are
  // destroyed only after this method returns.
  void TearDown() override {
    server_->stop();
    server_->wait();
  }
  LocalApiPorts ports() const {
    return testing::served_ports(live_, std::make_shared<testing::FakeConfigPort>(), clock_);
  }
  static LocalApiOptions options() {
    LocalApiOptions out;
    out.agent_version = "0.9.1";
    out.overlay_cdn_origin = "https://overlays.example.com";
    // README, notes.txt and img/x.WEBP are in the table on purpose: a 404 for them comes from
    // their extension and not from a missing entry. The explicit length 5 keeps the zero byte that
    // would otherwise end the font's content after four characters.
    out.overlay_files = std::make_shared<const AssetFiles>(AssetFiles{
        {"index.html", "<!doctype html>"},
        {"core/conn.js", "export {};"},
        {"fonts/a b.woff2", std::string("wOF2\0", 5)},
        {"manifest.json", R"({"version":"1.2.2"})"},
        {"README", "text"},
        {"notes.txt", "text"},
        {"img/x.WEBP", "webp"},
    });
    return out;
  }
  // The list is filled before the source is first registered, so the server never sees this source
  // empty by accident. Later calls only swap the list and wake no session; a test that needs that
  // calls sync_overlays() itself.
  void install(std::vector<OverlayView> views) {
    overlays_->put(std::move(views));
    if (!state_.overlay_source.get()) {
      ASSERT_TRUE(set_overlay_source(state_, overlays_));
    }
  }
  // Opens a new connection for each request and sends the target exactly as written, so forms such
  // as "+7" or "%20" reach the server unchanged.
  http::response<http::string_body> get(const std::string& target) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
    // 11 is Beast's notation for HTTP/1.1, a version that requires the Host header set next.
    http::request<http::string_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_->port()));
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
  }
  // The live id is the same in every call, so successive gifts add up instead of counting as a
  // change of live. The user id is pasted into the JSON unescaped and must be plain text.
  void gift(const std::string& user, std::uint64_t diamonds) {
    apply_live_event(state_, json::Value::parse(R"({"type":"gift","live_id":"L","user":{"user_id":")" + user +
                                                R"("},"gift":{"count":1,"diamonds_total":)" + std::to_string(diamonds) + "}}"));
  }
  // Waits (in real time, bounded) until some task sleeps until exactly `mono_ms`.
  void await_sleeper_at(std::int64_t mono_ms) {
    // Advancing the clock before the session has gone to sleep would make it compute its deadline
    // from the later time, and the following read would wait for a wake-up that is not due. The
    // assertion ends only this helper, not the calling test.
    for (int i = 0; i < 500'000 && clock_->next_deadline_ms() != mono_ms; ++i) std::this_thread::yield();
    ASSERT_EQ(clock_->next_deadline_ms(), mono_ms);
  }
  std::string ws_target(std::uint32_t id) const { return "/v1/overlays/" + std::to_string(id) + "/ws"; }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 1'000'000);
  std::shared_ptr<testing::FakeLivePort> live_ = std::make_shared<testing::FakeLivePort>();
  std::shared_ptr<Overlays> overlays_ = std::make_shared<Overlays>();
  // The initialiser calls ports(), which copies live_ and clock_, so both must be declared above
  // this member.
  LocalApiState state_{options(), ports(), {}};
  std::optional<ServerHandle> server_;
};

TEST_F(OverlayEndpoints, SnapshotDocument) {
  EXPECT_EQ(get("/v1/overlays/1").result_int(), 404) << "no overlay source yet";
  // The counts 0 and 25 lie outside the accepted range and come back below as 1 and 10. Overlay 8
  // has a sum but no board, so its entries stay empty.
  install({overlay(1, 0, kBoard), overlay(7, 25, kBoard), overlay(8, 2, R"({"n":{"op":"sum"}})")});
  gift("a", 5);
  gift("b", 9);

  const auto one = get("/v1/overlays/1");
  ASSERT_EQ(one.result_int(), 200);
  EXPECT_EQ(one[http::field::content_type], "application/json; charset=utf-8");
  // rfind() with position 0 can match only at the very start, which makes this a prefix test.
  // Together with the ending check below, it pins the key order and compact form of the text,
  // which comparing parsed values would miss.
  EXPECT_EQ(one.body().rfind(R"({"accent":null,"count":1,"data":{"board":)", 0), 0U) << one.body();
  EXPECT_TRUE(one.body().ends_with(R"("type":"snapshot","v":2})")) << one.body();
  const json::Value doc = json::Value::parse(one.body());
  // Two users have given gifts, but the count of 1 keeps only the leader: b with 9 ahead of a with
  // 5.
  ASSERT_EQ(doc["entries"].size(), 1U);
  EXPECT_EQ(doc["entries"][0]["user_id"], "b");
  EXPECT_EQ(doc["live"], json::Value::parse(R"({"active":false,"live_id":null,"started_at":null})"));
  EXPECT_EQ(doc["now_ms"], kStartMs);
  EXPECT_EQ(doc["overlay_api"], 2);
  EXPECT_EQ(doc["round"], (json::Value{{"n", 1}, {"started_at_ms", kStartMs}}));
  EXPECT_EQ(doc["params"], json::Value::parse(R"({"rows":3})"));
  EXPECT_EQ(doc["pkg"]["source"], "embedded");

  // kStartMs is 2024-05-01T10:00:00Z, so a start 500 ms earlier must appear as 09:59:59.500Z.
  live_->set(CurrentLive{testing::uuid("0190a000-0000-7000-8000-0000000000aa"), kStartMs - 500, "r", "u", false});
  const json::Value seven = json::Value::parse(get("/v1/overlays/+7").body());
  EXPECT_EQ(seven["id"], 7);
  EXPECT_EQ(seven["count"], 10);
  EXPECT_EQ(seven["entries"].size(), 2U);
  EXPECT_EQ(seven["live"], json::Value::parse(R"({"active":true,"live_id":"0190a000-0000-7000-8000-0000000000aa",
      "started_at":"2024-05-01T09:59:59.500Z"})"));
  EXPECT_EQ(json::Value::parse(get("/v1/overlays/8").body())["entries"], json::Value::array());

  // 4294967296 is one more than the largest 32-bit id. Malformed ids answer 400, while the empty
  // one answers 404 like an unknown path.
  for (const std::string_view id : {"abc", "4294967296", "-1", "", "7x"}) {
    EXPECT_EQ(get("/v1/overlays/" + std::string(id)).result_int(), id.empty() ? 404U : 400U) << id;
  }
  const auto missing = get("/v1/overlays/2");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(json::Value::parse(missing.body()), json::Value::parse(R"({"error":{"code":"COMMON_NOT_FOUND",
      "details":{"reason":"overlay_not_found"},"message":"resource not found"}})"));
}

TEST_F(OverlayEndpoints, UpgradeChecksTheOriginAndTheOverlay) {
  install({overlay(1, 3, kBoard)});
  const std::string port = std::to_string(server_->port());
  // The server's own origin is accepted under both local names, but only with the port it is bound
  // to, so these strings are built at run time. The third origin is the one set in options().
  for (const std::string& origin : {"http://127.0.0.1:" + port, "http://localhost:" + port, std::string("https://overlays.example.com")}) {
    WsClient client(server_->port(), ws_target(1), origin);
    ASSERT_TRUE(client.open()) << origin;
    EXPECT_EQ(client.read()["type"], "snapshot");
  }
  WsClient no_origin(server_->port(), ws_target(1));
  ASSERT_TRUE(no_origin.open());
  // Scheme, host and port all count: the second entry differs from an accepted origin only in its
  // port, the last only in using http instead of https.
  for (const char* origin : {"https://evil.example", "http://127.0.0.1:1", "null", "http://overlays.example.com"}) {
    WsClient client(server_->port(), ws_target(1), origin);
    EXPECT_FALSE(client.open()) << origin;
    EXPECT_EQ(client.status(), 403U) << origin;
    EXPECT_EQ(json::Value::parse(client.body())["error"]["code"], "ORIGIN_FORBIDDEN");
  }
  WsClient missing(server_->port(), ws_target(2));
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.status(), 404U);
  WsClient bad(server_->port(), "/v1/overlays/4294967296/ws");
  EXPECT_EQ(bad.status(), 400U);
}

TEST_F(OverlayEndpoints, SessionFoldsChangesAndClosesWhenTheOverlayGoes) {
  install({overlay(1, 3, kBoard)});
  WsClient client(server_->port(), ws_target(1));
  ASSERT_TRUE(client.open());
  EXPECT_EQ(client.read()["data"]["board"]["total"], 0);
  // Taken before the gift, since the fold runs from the first change. The second gift must not
  // move this deadline.
  const std::int64_t fold_at = clock_->mono_ms() + kOverlayFoldMs;
  gift("a", 5);
  await_sleeper_at(fold_at);
  gift("b", 6);  // inside the fold: one snapshot for both
  clock_->advance(kOverlayFoldMs);
  // 5 + 6 = 11 in the first message after the initial one. A snapshot sent for the first gift
  // alone would show 5 here.
  EXPECT_EQ(client.read()["data"]["board"]["total"], 11);

  install({});
  sync_overlays(state_);
  // The removal is folded like any other change, so the close comes only after the fold has
  // passed.
  await_sleeper_at(clock_->mono_ms() + kOverlayFoldMs);
  clock_->advance(kOverlayFoldMs);
  const websocket::close_reason reason = client.closed();
  // WebSocket leaves codes 4000 to 4999 to applications, and this one mirrors the HTTP status 404.
  EXPECT_EQ(reason.code, 4404);
  EXPECT_EQ(reason.reason, "overlay_not_found");
}

TEST_F(OverlayEndpoints, PingsAndTimerEndsWakeTheSession) {
  install({overlay(1, 3, R"({"t":{"op":"timer","initial_s":5}})")});
  WsClient client(server_->port(), ws_target(1));
  ASSERT_TRUE(client.open());
  static_cast<void>(client.read());

  const std::int64_t ping_at = clock_->mono_ms() + kOverlayPingMs;
  // Stops one millisecond short to show that the deadline is still the start time plus
  // kOverlayPingMs; the last millisecond then reaches it.
  clock_->advance(kOverlayPingMs - 1);
  await_sleeper_at(ping_at);
  clock_->advance(1);
  // This read must come before the check of pings, because the ping is handled while the read
  // runs. It also shows that a fresh snapshot goes out with the ping.
  const json::Value after_ping = client.read();
  EXPECT_EQ(client.pings, 1);
  EXPECT_EQ(after_ping["now_ms"], kStartMs + kOverlayPingMs);

  // Start the timer (ends at T = now + 5 s); the page sees it end at T + 20 ms without any event.
  const std::int64_t fold_at = clock_->mono_ms() + kOverlayFoldMs;
  // The command runs directly on the overlay's runtime, under the lock of the shared data. That
  // call gets nothing with which to wake a session, hence the separate signal() below.
  state_.overlay_ops->locked([&](OverlayOpsData& data) {
    ASSERT_TRUE(run_overlay_commands(data.overlays.at(1), {command::Start{"t", std::nullopt}}, clock_->now_ms()));
  });
  const std::int64_t ends_at = clock_->now_ms() + 5'000;
  state_.overlay_ops->signal();
  await_sleeper_at(fold_at);
  clock_->advance(kOverlayFoldMs);
  EXPECT_EQ(client.read()["data"]["t"]["state"], "running");
  // ends_at is wall time but sleepers use monotonic time, so the time left is carried over to the
  // monotonic clock. After the fold, 5,000 ms less kOverlayFoldMs remain, plus the slack.
  const std::int64_t wake = clock_->mono_ms() + (ends_at - clock_->now_ms()) + kOverlayTimerSlackMs;
  await_sleeper_at(wake);
  clock_->advance(wake - clock_->mono_ms());
  const json::Value ended = client.read();
  EXPECT_EQ(ended["data"]["t"]["state"], "ended");
  EXPECT_EQ(ended["now_ms"], ends_at + kOverlayTimerSlackMs);
}

TEST_F(OverlayEndpoints, ShutdownClosesWithGoingAway) {
  install({overlay(1, 3, kBoard)});
  WsClient client(server_->port(), ws_target(1));
  ASSERT_TRUE(client.open());
  // Receiving the first snapshot proves that the session is running before the shutdown is sent.
  static_cast<void>(client.read());
  state_.hub.send(hub::Shutdown{});
  const websocket::close_reason reason = client.closed();
  EXPECT_EQ(reason.code, 1001);
  EXPECT_EQ(reason.reason, "going_away");
}

TEST_F(OverlayEndpoints, FilesAnswerFromTheTable) {
  struct Case {
    std::string target;
    unsigned status;
    std::string_view type;
    std::string_view body;
  };
  // Unlike the /v1 routes, a malformed overlay id answers 404 here, not 400. Asset names match by
  // exact case after percent-decoding, so "a%20b" finds the entry with a space and "CORE" finds
  // nothing.
  const Case cases[] = {
      {"/overlay/12", 200, "text/html; charset=utf-8", "<!doctype html>"},  // overlay 12 need not exist
      {"/overlay/+12", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/overlay/x", 404, "", ""},
      {"/overlay/4294967296", 404, "", ""},
      {"/overlay/assets/core/conn.js", 200, "text/javascript; charset=utf-8", "export {};"},
      {"/overlay/assets/CORE/conn.js", 404, "", ""},
      {"/overlay/assets/manifest.json", 200, "application/json; charset=utf-8", R"({"version":"1.2.2"})"},
      {"/overlay/assets/fonts/a%20b.woff2", 200, "font/woff2", std::string_view("wOF2\0", 5)},
      {"/overlay/assets/README", 404, "", ""},
      {"/overlay/assets/notes.txt", 404, "", ""},
      {"/overlay/assets/img/x.WEBP", 404, "", ""},  // extensions are case-sensitive
      {"/overlay/assets/missing.js", 404, "", ""},
  };
  for (const Case& c : cases) {
    const auto answer = get(c.target);
    EXPECT_EQ(answer.result_int(), c.status) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(answer[http::field::content_type], c.type) << c.target;
      EXPECT_EQ(answer[http::field::cache_control], "no-cache") << c.target;
      EXPECT_EQ(answer["x-content-type-options"], "nosniff") << c.target;
      EXPECT_EQ(answer.body(), c.body) << c.target;
    } else {
      EXPECT_EQ(json::Value::parse(answer.body())["error"]["details"], json::Value::parse(R"({"reason":"overlay_not_found"})"))
          << c.target;
    }
  }
  EXPECT_EQ(embedded_manifest(*state_.overlay_files), json::Value::parse(R"({"version":"1.2.2"})"));
  // A manifest that is not valid JSON gives no value, just like a table without a manifest.
  EXPECT_FALSE(embedded_manifest(AssetFiles{{"manifest.json", "{"}}));
  EXPECT_FALSE(embedded_manifest(AssetFiles{}));
}

}  // namespace
}  // namespace overlay_endpoints_test
}  // namespace qv::local_api
