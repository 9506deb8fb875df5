// Tests of the event poll over real sockets on 127.0.0.1: the start position and its resets, the
// type filter and the cursor, the limit, the wait on the virtual clock (an append, the deadline,
// the server's stop), repeated parameters and the game's "polling" state.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_poll.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/poll_query.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/snapshot.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace events_poll_test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using testing::uuid;

const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const text::Uuid kGame = uuid("0190a000-0000-7000-8000-00000000000a");
constexpr std::int64_t kStartMs = 1'714'557'600'000;

class VersionedSettings final : public SettingsSource {
 public:
  std::optional<GameSettings> settings(const text::Uuid&) const override { return GameSettings{"s9", {}}; }
  void refresh_if_stale(const text::Uuid& game_id) override {
    const std::lock_guard lock(mutex);
    refreshed.push_back(game_id);
  }
  std::mutex mutex;
  std::vector<text::Uuid> refreshed;
};

struct Answer {
  unsigned status = 0;
  json::Value body;
  std::string text;
};

class EventsPoll : public ::testing::Test {
 protected:
  void SetUp() override {
    RouteHandlers handlers;
    handlers.events_poll = events_poll_handler(state_, keys_, dispatcher_);
    auto bound = local_api_bind(state_, runtime_, 0, handlers);
    ASSERT_TRUE(bound);
    server_.emplace(*bound);
  }
  void TearDown() override {
    server_->stop();
    server_->wait();
  }
  LocalApiPorts ports() const { return testing::served_ports(live_, configs_, clock_); }

  // A blocking GET whose read gives up after 10 s of real time instead of hanging the test.
  Answer poll(const std::string& query, bool with_key = true) const {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
    timeval limit{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    http::request<http::string_body> request{http::verb::get, "/v1/events/poll" + query, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(server_->port()));
    if (with_key) request.set("x-api-key", kKey);
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {response.result_int(), json::Value::parse(response.body()), response.body()};
  }
  // Starts a poll on another thread and returns once it waits on the virtual clock.
  std::future<Answer> waiting_poll(const std::string& query) {
    const std::size_t before = clock_->sleepers();
    auto answer = std::async(std::launch::async, [this, query] { return poll(query); });
    for (int spins = 0; clock_->sleepers() == before && spins < 1'000'000; ++spins) std::this_thread::yield();
    EXPECT_GT(clock_->sleepers(), before) << "the poll never waited";
    return answer;
  }
  GameFeed& feed() { return dispatcher_.game_feed_for(kGame, "Racer")->feed(); }
  void append(const std::string& type) { feed().append(json::Value{{"type", type}, {"n", ++appended_}}, clock_->now_ms()); }
  std::string cursor(std::uint64_t sequence) { return format_cursor(feed().epoch(), sequence); }
  static std::vector<int> numbers(const json::Value& events) {
    std::vector<int> out;
    for (const auto& event : events) out.push_back(event["n"].get<int>());
    return out;
  }
  bool polling() const {
    const LocalApiSnapshot snapshot = build_local_api_snapshot(state_);
    return !snapshot.connected_games.empty() && snapshot.connected_games.front().polling;
  }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 1'000'000);
  std::shared_ptr<testing::FakeLivePort> live_ = std::make_shared<testing::FakeLivePort>();
  std::shared_ptr<testing::FakeConfigPort> configs_ = std::make_shared<testing::FakeConfigPort>();
  LocalApiState state_{LocalApiOptions{}, ports(), {}};
  KeyResolverService keys_{
      std::make_shared<testing::OneRowStore>(),
      std::make_shared<testing::FixedResolver>(testing::game_resolution(kGame, "Racer", GamePlatform::Web, 4), kKey),
      clock_, state_.hub, runtime_};
  Dispatcher dispatcher_{configs_, std::make_shared<testing::FakeEngineStateStore>(), clock_};
  std::optional<ServerHandle> server_;
  int appended_ = 0;
};

TEST_F(EventsPoll, WithoutACursorTheFeedsEndIsTheStartAndTheNextPollGetsWhatCameSince) {
  append("gift");
  append("like");
  const Answer first = poll("");
  ASSERT_EQ(first.status, 200U) << first.body;
  EXPECT_EQ(json::to_text(first.body),
            R"({"config_version":4,"cursor":")" + cursor(2) +
                R"(","events":[],"has_more":false,"live":null,"reset":false,"server_time":"2024-05-01T10:00:00.000Z","settings_version":null})");
  append("comment");
  const Answer next = poll("?cursor=" + first.body["cursor"].get<std::string>());
  EXPECT_EQ(numbers(next.body["events"]), std::vector<int>{3});
  EXPECT_EQ(next.body["cursor"], cursor(3));
  EXPECT_EQ(next.body["reset"], false);
}

TEST_F(EventsPoll, ACursorThatCannotBeHonouredResetsToTheFeedsEnd) {
  append("gift");
  append("gift");
  append("gift");
  clock_->advance(11 * 60'000);
  append("like");  // the ring now holds only sequence 4
  const std::int64_t epoch = feed().epoch();
  struct Case {
    std::string cursor;
    bool reset;
    std::vector<int> events;
  };
  const std::vector<Case> cases = {
      {format_cursor(epoch, 3), false, {4}},
      {format_cursor(epoch, 4), false, {}},
      {format_cursor(epoch, 1), true, {}},                        // its events left the ring
      {format_cursor(epoch + 1, 3), true, {}},                    // another instance of the feed
      {format_cursor(epoch, 9), true, {}},                        // ahead of the feed
      {format_cursor(epoch, 9999999999999999999ULL), true, {}},   // ahead, with 19 digits
  };
  for (const Case& c : cases) {
    const Answer answer = poll("?cursor=" + c.cursor);
    EXPECT_EQ(answer.body["reset"], c.reset) << c.cursor;
    EXPECT_EQ(answer.body["cursor"], cursor(4)) << c.cursor;
    EXPECT_EQ(numbers(answer.body["events"]), c.events) << c.cursor;
  }
}

TEST_F(EventsPoll, TheTypeFilterDeliversOnlyItsTypesAndTheCursorPassesTheOthers) {
  for (const char* type : {"gift", "comment", "like", "join", "viewers"}) append(type);
  const Answer answer = poll("?types=gift,like&cursor=" + cursor(0));
  EXPECT_EQ(numbers(answer.body["events"]), (std::vector<int>{1, 3}));
  EXPECT_EQ(answer.body["cursor"], cursor(5)) << "skipped events move the cursor too";
  EXPECT_EQ(answer.body["has_more"], false);
}

TEST_F(EventsPoll, AtMostTheLimitIsDeliveredAndHasMoreTellsOfTheRest) {
  for (int i = 0; i < 150; ++i) append("gift");
  const Answer first = poll("?cursor=" + cursor(0));
  EXPECT_EQ(first.body["events"].size(), 100U);
  EXPECT_EQ(first.body["has_more"], true);
  EXPECT_EQ(first.body["cursor"], cursor(100));
  const Answer rest = poll("?cursor=" + first.body["cursor"].get<std::string>());
  EXPECT_EQ(rest.body["events"].size(), 50U);
  EXPECT_EQ(rest.body["events"].front()["n"], 101);
  EXPECT_EQ(rest.body["has_more"], false);

  // The stop comes before the next matching event; a skipped one beyond it does not count.
  append("like");
  append("gift");
  const Answer limited = poll("?types=gift&limit=1&cursor=" + cursor(149));
  EXPECT_EQ(numbers(limited.body["events"]), std::vector<int>{150});
  EXPECT_EQ(limited.body["has_more"], true);
  EXPECT_EQ(limited.body["cursor"], cursor(151)) << "the like after it was examined";
}

TEST_F(EventsPoll, OnlyTheFirstOfARepeatedParameterCounts) {
  for (int i = 0; i < 3; ++i) append("gift");
  const Answer answer = poll("?limit=1&limit=50&types=gift&types=like&cursor=" + cursor(0) + "&cursor=bad");
  ASSERT_EQ(answer.status, 200U) << answer.body;
  EXPECT_EQ(numbers(answer.body["events"]), std::vector<int>{1});
}

TEST_F(EventsPoll, TheQueryIsCheckedBeforeTheKey) {
  const Answer bad = poll("?limit=0&wait=26", false);
  EXPECT_EQ(bad.status, 422U);
  EXPECT_EQ(json::to_text(bad.body["error"]["details"]["fields"]),
            R"([{"field":"wait","param":"25","rule":"max"},{"field":"limit","param":"1","rule":"min"}])");
  EXPECT_EQ(poll("", false).status, 401U);
}

TEST_F(EventsPoll, TheAnswerCarriesTheVersionsAndTheLive) {
  configs_->put(kGame, CachedConfig{11, "2024-05-01T09:00:00.000Z", std::make_shared<const json::Value>(), false});
  auto settings = std::make_shared<VersionedSettings>();
  ASSERT_TRUE(state_.settings_source.set(settings));
  live_->set(CurrentLive{uuid("0190c000-0000-7000-8000-000000000001"), kStartMs - 1'500, "room", "streamer", true});
  const Answer answer = poll("");
  EXPECT_EQ(answer.body["config_version"], 11);
  EXPECT_EQ(answer.body["settings_version"], "s9");
  EXPECT_EQ(json::to_text(answer.body["live"]),
            R"({"live_id":"0190c000-0000-7000-8000-000000000001","observer":true,"started_at":"2024-05-01T09:59:58.500Z","unique_id":"streamer"})");
  const std::lock_guard lock(settings->mutex);
  EXPECT_EQ(settings->refreshed, std::vector<text::Uuid>{kGame});
}

// The answer is written as text around the copies' own texts: it must read as the compact JSON
// of its value, game copies and plain entries alike.
TEST_F(EventsPoll, TheAnswerIsTheCompactTextOfItsValue) {
  json::Value shared_body{{"type", "gift"}, {"user", {{"nickname", "Ana \u00e9\"x\""}}}, {"actions", nullptr}, {"game_id", nullptr}};
  const auto body = std::make_shared<const EventBody>(shared_body);
  DispatchedAction jump;
  jump.action_key = "jump";
  jump.rule_id = "r1";
  jump.repeat = 2;
  const auto actions = std::make_shared<const ChosenActions>(std::vector<DispatchedAction>{jump});
  feed().append(body, GameMembers{kGame.to_string(), actions}, clock_->now_ms());
  append("comment");
  const Answer answer = poll("?cursor=" + cursor(0) + "&types=gift,comment");
  ASSERT_EQ(answer.status, 200U);
  EXPECT_EQ(answer.text, json::to_text(answer.body));
  ASSERT_EQ(answer.body["events"].size(), 2U);
  EXPECT_EQ(answer.body["events"][0]["game_id"], kGame.to_string());
  EXPECT_EQ(answer.body["events"][0]["actions"][0]["action_key"], "jump");
  EXPECT_EQ(answer.body["events"][1]["type"], "comment");
}

TEST_F(EventsPoll, AWaitingPollAnswersAtAnAppend) {
  auto answer = waiting_poll("?wait=25&types=like");
  EXPECT_TRUE(polling()) << "a waiting poll counts as polling";
  append("gift");  // not of its types: it keeps waiting
  append("like");
  const Answer got = answer.get();
  EXPECT_EQ(numbers(got.body["events"]), std::vector<int>{2});
  EXPECT_EQ(got.body["cursor"], cursor(2));
}

TEST_F(EventsPoll, AWaitingPollAnswersEmptyAtItsDeadline) {
  auto answer = waiting_poll("?wait=25");
  clock_->advance(24'999);
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  clock_->advance(1);
  const Answer got = answer.get();
  EXPECT_EQ(got.body["events"], json::Value::array());
  EXPECT_EQ(got.body["cursor"], cursor(0));
}

TEST_F(EventsPoll, AWaitingPollAnswersAtTheServersStop) {
  auto answer = waiting_poll("?wait=25");
  state_.hub.send(hub::ConfigChanged{kGame, 5});  // another message: it keeps waiting
  state_.hub.send(hub::Shutdown{});
  const Answer got = answer.get();
  EXPECT_EQ(got.status, 200U);
  EXPECT_EQ(got.body["events"], json::Value::array());
}

TEST_F(EventsPoll, TheGameCountsAsPollingForSixtySecondsAfterItsLastPoll) {
  EXPECT_FALSE(polling());
  static_cast<void>(poll(""));
  clock_->advance(59'999);
  EXPECT_TRUE(polling());
  clock_->advance(1);
  EXPECT_FALSE(polling());
}

}  // namespace
}  // namespace events_poll_test
}  // namespace qv::local_api
