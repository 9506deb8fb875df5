// tests/bridge_test.cpp - the bridge's switch and its pump over a real uplink on a real agent.db,
// with the cloud's events endpoint recorded: which flags switch the bridge, the hello that turns it
// on applied at once, the summary acknowledgement confirming the reported live, and an ended
// live's late event dropped instead of sent as the next live's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/roblox_uplink/database_store.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/testing/temp_folder.hpp"
#include "roblox_bridge/services/pump.hpp"

namespace qv::app::roblox_bridge {
namespace bridge_test {
namespace {

using control_channel::RobloxSession;
using control_channel::ServerMessage;
using Uuid = text::Uuid;
using namespace std::chrono_literals;

// Runs the bridge's tasks on a real runtime while the cloud, the tokens, the flags and the current
// live are played by the test. A test sets the live and lines up flags, starts a task, then feeds
// it server messages, captured events or sessions. The tasks run beside the test thread, so
// results are awaited, either by polling the shared status or by waiting for a recorded request
// body. What the two sides share is guarded by the fixture's mutex or the recording cloud's own.
Uuid id(std::uint8_t kind, std::uint8_t n) {
  Uuid::Bytes bytes{};
  bytes[0] = 0x01;
  // These two bytes carry the UUID's version (7) and variant bits. With kind and n in the last two
  // bytes, live(1) reads 01000000-0000-7000-8000-00000000aa01.
  bytes[6] = 0x70;
  bytes[8] = 0x80;
  bytes[14] = kind;
  bytes[15] = n;
  return Uuid(bytes);
}
Uuid live(std::uint8_t n) { return id(0xAA, n); }
Uuid game(std::uint8_t n) { return id(0x6A, n); }

// The cloud's events endpoint: every body it was sent, each answered 200 with a mailbox report.
class RecordingCloud final : public roblox_uplink::UplinkTransport {
 public:
  boost::asio::awaitable<std::expected<roblox_uplink::TransportReply, roblox_uplink::NetworkError>> post(
      std::string body, std::string) override {
    {
      std::lock_guard lock(mutex_);
      bodies_.push_back(std::move(body));
    }
    // Notified after the lock's scope ends, so the woken test thread can take the mutex at once.
    changed_.notify_all();
    co_return roblox_uplink::TransportReply{200, R"({"mailbox":{"pending_events":1,"pending_bytes":64,"ack":"5-1"}})"};
  }

  // Waits (bounded) until an event with `event_id` was sent; every event id sent so far, in order.
  std::vector<std::string> event_ids_once(const std::string& event_id) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> ids;
    // The predicate runs under the lock before the first wait and after each wake, so a body that
    // came earlier is found without waiting. After a timeout it has run once more, so ids then
    // holds all that was sent and the caller's comparison shows what is missing.
    changed_.wait_for(lock, 10s, [&] {
      ids = ids_locked();
      return std::find(ids.begin(), ids.end(), event_id) != ids.end();
    });
    return ids;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  // The caller must hold mutex_. The bodies are parsed afresh on each call and no id is merged, so
  // an event sent twice is listed twice and fails an exact comparison.
  std::vector<std::string> ids_locked() const {
    std::vector<std::string> ids;
    for (const std::string& body : bodies_) {
      const nlohmann::json document = nlohmann::json::parse(body);
      for (const auto& event : document["events"]) ids.push_back(event["id"]);
    }
    return ids;
  }

  std::mutex mutex_;  // guards bodies_, written by the workers
  std::condition_variable changed_;
  std::vector<std::string> bodies_;
};

// Answers both token requests at once with a fixed text, so an uplink can be built and can post
// without a login.
class FixedTokens final : public roblox_uplink::TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> access_token() override {
    co_return std::string("token-1");
  }
  boost::asio::awaitable<std::expected<std::string, roblox_uplink::UplinkError>> refresh() override {
    co_return std::string("token-2");
  }
};

// Only the id and the live differ between events; the tests use live_id to tell an event of the
// current live from a late one.
tiktok_decoder::LiveEvent comment(std::string event_id, const Uuid& live_id) {
  tiktok_decoder::LiveEvent event;
  event.id = std::move(event_id);
  event.type = tiktok_decoder::EventKind::Comment;
  event.ts = "2026-01-01T00:00:00.000Z";
  event.live_id = live_id;
  event.room_id = "7001";
  event.comment = "hola";
  return event;
}

ServerMessage hello_with(std::vector<Uuid> games) {
  control_channel::ServerHello hello;
  // The text form has 36 characters, so substr(34) keeps the last two, the byte n: game(1) is
  // paired by session "rs-01".
  for (const Uuid& g : games) hello.roblox_sessions.push_back(RobloxSession{"rs-" + g.to_string().substr(34), g, "261", "first_joined"});
  return hello;
}

class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value());
    // Held in an optional because the database can only be opened once the folder and the runtime
    // exist; env_ then refers to it, so it must stay in place until the tasks are done.
    database_.emplace(std::move(*opened));
    env_ = BridgeEnv{shared_,
                     [this] {
                       std::lock_guard lock(mutex_);
                       return current_;
                     },
                     [this]() -> boost::asio::awaitable<FlagRead> {
                       // Nothing is awaited while this lock is held, so the thread that took it
                       // also releases it.
                       std::lock_guard lock(mutex_);
                       ++flag_reads_;
                       // Once the lined-up answers are used up, each further read is On. A test
                       // that lines up nothing therefore has the flag on, and one that lines up
                       // two answers gets On at the third read.
                       if (flags_.empty()) co_return FlagRead::On;
                       const FlagRead next = flags_.front();
                       flags_.pop_front();
                       co_return next;
                     },
                     [this]() -> boost::asio::awaitable<std::shared_ptr<roblox_uplink::Uplink>> {
                       // The outbox tables have to exist before an uplink works on the store over
                       // this database; if they can't be made, the bridge is handed a null uplink.
                       auto schema = co_await roblox_uplink::create_outbox_schema(*database_);
                       if (!schema) co_return nullptr;
                       co_return roblox_uplink::Uplink::create(roblox_uplink::UplinkParts{
                           cloud_, roblox_uplink::make_database_store(*database_), std::make_shared<FixedTokens>(),
                           &clock_, roblox_uplink::spawn_on(runtime_)});
                     }};
  }
  void TearDown() override {
    // The tasks are told to stop before the shared state is cleared, as they are the ones working
    // with it.
    for (const async::TaskHandle& task : tasks_) task.abort();
    static_cast<void>(shared_->remove());
  }

  // Sets only the live that the environment reports. What the hello or a summary told the cloud is
  // set apart through port_, so a test can let the two differ. An empty value means no live is
  // running.
  void set_live(std::optional<Uuid> live_id) {
    std::lock_guard lock(mutex_);
    current_ = live_id ? std::optional<std::string>(live_id->to_string()) : std::nullopt;
  }
  void line_up_flags(std::deque<FlagRead> flags) {
    std::lock_guard lock(mutex_);
    flags_ = std::move(flags);
  }
  int flag_reads() {
    std::lock_guard lock(mutex_);
    return flag_reads_;
  }
  void start_pump() {
    // Both subscriptions are made here, before the task is spawned, so an event or message sent
    // right after start_pump is waiting for the pump even if it has not run yet.
    auto capture = async::block_on(runtime_, bus_.subscribe());
    tasks_.push_back(runtime_.spawn(bridge_pump_task(env_, PumpSources{std::move(capture), server_.subscribe(), &clock_})));
  }
  // Blocks until the bus has finished publishing, so two calls in a row publish in that order; the
  // late-event test rests on this.
  void publish(tiktok_decoder::LiveEvent event) { async::block_on(runtime_, bus_.publish(tiktok_capture::CaptureEvent(std::move(event)))); }
  void send(ServerMessage message) { server_.send(std::move(message)); }
  // Whether `done` comes to hold within 10 s while the tasks run.
  static bool eventually(const std::function<bool()>& done) {
    // Real time, not clock_: the limit has to run out even though the virtual clock stands still.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  bool status_reaches(const std::function<bool(const BridgeStatus&)>& done) {
    return eventually([&] { return done(shared_->bridge_status()); });
  }
  std::size_t logged(std::string_view key) { return logs_.sink().events_with_key(key).size(); }

  // Declared first, so the log capture begins before the other members are built and ends after
  // they are destroyed.
  log::ScopedCapture logs_;
  ::qv::testing::TempFolder folder_{"qv-roblox-bridge-"};
  // No test in this fixture advances it.
  async::VirtualClock clock_{1'767'225'600'000, 0};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  std::optional<db::Database> database_;
  std::shared_ptr<RecordingCloud> cloud_ = std::make_shared<RecordingCloud>();
  std::shared_ptr<BridgeShared> shared_ = std::make_shared<BridgeShared>();
  SharedLivePort port_{shared_};
  tiktok_capture::CaptureBus bus_;
  async::BroadcastSender<ServerMessage> server_ = async::broadcast<ServerMessage>(64);
  BridgeEnv env_;
  std::vector<async::TaskHandle> tasks_;

  std::mutex mutex_;  // guards the three below, read from the runtime's tasks
  std::optional<std::string> current_;
  std::deque<FlagRead> flags_;
  int flag_reads_ = 0;
};

using PumpTest = BridgeFixture;

TEST_F(PumpTest, TheHelloThatTurnsTheBridgeOnIsAppliedAtOnceAndTheLivesEventsReachItsGame) {
  // The environment and the hello name the same live, so a single hello is enough to turn the
  // bridge on, confirm the live and pair the game.
  set_live(live(1));
  port_.set_hello_live(live(1));
  start_pump();
  send(hello_with({game(1)}));
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.live_confirmed && s.games.size() == 1; }))
      << "the hello's confirmation and pairing wait for the next hello";
  // One hello while off costs one flag read; the lined-up answers are empty, so it was On.
  EXPECT_EQ(flag_reads(), 1);

  publish(comment("tt:1", live(1)));
  EXPECT_EQ(cloud_->event_ids_once("tt:1"), (std::vector<std::string>{"tt:1"}));
  const std::string body = cloud_->bodies().at(0);
  // Compared as text because the parsed document sorts its keys and would hide their order:
  // game_id, live_id, then events.
  const std::string head = R"({"game_id":")" + game(1).to_string() + R"(","live_id":")" + live(1).to_string() + R"(","events":[{)";
  EXPECT_EQ(body.substr(0, head.size()), head);
  const nlohmann::json sent = nlohmann::json::parse(body)["events"].at(0);
  // The captured event was built without a game, so this id was added on its way to the cloud.
  EXPECT_EQ(sent["game_id"], game(1).to_string());
  EXPECT_EQ(sent["live_id"], live(1).to_string()) << "the capture's own live id, unchanged";
  EXPECT_EQ(logged("roblox_bridge.enabled"), 1U);
}

TEST_F(PumpTest, AHelloWhileOffWithTheFlagStillOffOrUnreadableChangesNothing) {
  // Each of the three hellos finds the bridge off and reads the flag: Off, Unknown, then On from
  // the used-up list. A count of 3 at the end shows that neither of the first two answers turned
  // it on.
  line_up_flags({FlagRead::Off, FlagRead::Unknown});
  port_.set_hello_live(std::nullopt);
  start_pump();
  send(hello_with({game(1)}));
  send(hello_with({game(1)}));
  send(hello_with({game(1)}));
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.enabled; })) << "the third read is on";
  EXPECT_EQ(flag_reads(), 3);
}

TEST_F(PumpTest, ALateEventOfAnEndedLiveIsDroppedInsteadOfSentAsTheNextLives) {
  set_live(live(1));
  port_.set_hello_live(live(1));
  start_pump();
  send(hello_with({game(1)}));
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.live_confirmed && s.games.size() == 1; }));
  publish(comment("tt:1", live(1)));
  // Waits until the first event has been sent, so that it can't itself become a late event when
  // the live changes.
  ASSERT_FALSE(cloud_->event_ids_once("tt:1").empty());

  set_live(live(2));
  port_.set_hello_live(live(2));
  send(hello_with({game(1)}));
  // Server messages and captured events reach the pump through separate channels with no order
  // between them. Without this wait the late event could be handled while live 1 is still current,
  // and would rightly be sent.
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.live_id == live(2).to_string() && s.live_confirmed; }));
  publish(comment("tt:late", live(1)));
  publish(comment("tt:2", live(2)));
  // The late event was published before tt:2, so once tt:2 has arrived the exact list shows that
  // the late one was passed over and not merely slow.
  EXPECT_EQ(cloud_->event_ids_once("tt:2"), (std::vector<std::string>{"tt:1", "tt:2"}));
  for (const std::string& body : cloud_->bodies()) EXPECT_EQ(body.find("tt:late"), std::string::npos) << body;
}

TEST_F(PumpTest, ASummaryAcknowledgementConfirmsTheReportedLiveAndSessionMessagesAddAndRemoveGames) {
  set_live(live(1));
  port_.set_hello_live(std::nullopt);  // the hello went out before the live began
  start_pump();
  send(hello_with({game(1)}));
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.live_id.has_value() && s.games.size() == 1; }));
  // The live is known and a game is paired, but the hello reported no live, so nothing has
  // confirmed it yet.
  EXPECT_FALSE(shared_->bridge_status().live_confirmed);
  publish(comment("tt:1", live(1)));

  // The reported live has to be recorded before the acknowledgement is sent, because the
  // acknowledgement carries only sessions and confirms whatever was reported last.
  port_.push_summary_live(live(1));
  control_channel::SummaryAck ack;
  // The hello paired this game as "rs-01"; the acknowledgement names the session "rs-1", which is
  // the id the end message further down has to match.
  ack.roblox_sessions = {RobloxSession{"rs-1", game(1), "261", "first_joined"}};
  send(ack);
  EXPECT_EQ(cloud_->event_ids_once("tt:1"), (std::vector<std::string>{"tt:1"})) << "queued before the confirmation";

  send(RobloxSession{"rs-2", game(2), "156", "private_server_owner"});
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.games.size() == 2; }));
  // The end with the wrong session goes first, so by the time game 1 is gone it has been handled
  // too. Had it removed game 2, the entry checked below would not be there.
  send(control_channel::RobloxSessionEnded{"rs-other", game(2), "closed"});
  send(control_channel::RobloxSessionEnded{"rs-1", game(1), "closed"});
  ASSERT_TRUE(status_reaches([](const BridgeStatus& s) { return s.games.size() == 1; }));
  const BridgeStatus status = shared_->bridge_status();
  EXPECT_EQ(status.games[0].game_id, game(2).to_string()) << "an end naming another session keeps the game";
  EXPECT_EQ(status.games[0].state, "active");
}

using BridgeTaskTest = BridgeFixture;

// Fills in only the user id; the steps below give each session a different one, so no two
// signed-in states are equal.
auth::SessionState signed_in(std::string user) {
  auth::SessionSummary summary;
  summary.user_id = std::move(user);
  return auth::SessionState{auth::SessionState::Authenticated{std::move(summary)}};
}

TEST_F(BridgeTaskTest, OnlyAReadableFlagSwitchesARunningBridgeAndSigningOutStopsIt) {
  auto [sessions_tx, sessions_rx] = async::watch<auth::SessionState>(auth::SessionState::logged_out());
  line_up_flags({FlagRead::On, FlagRead::Unknown, FlagRead::Off, FlagRead::On});
  tasks_.push_back(runtime_.spawn(bridge_task(env_, sessions_rx)));
  EXPECT_EQ(flag_reads(), 0) << "signed out: no flags request";

  struct Step {
    const char* what;
    auth::SessionState session;
    bool enabled;
    int reads;
  };
  // The reads take On, Unknown, Off and On in turn. In the second step the bridge is on before and
  // after, so only the count of 2 shows that the session was handled; in the last, the count
  // staying at 4 shows that signing out asks nothing.
  const Step steps[] = {
      {"signing in reads the flag: on", signed_in("u1"), true, 1},
      {"a renewed session whose flag read fails keeps the bridge", signed_in("u1-renewed"), true, 2},
      {"a readable answer without the flag switches it off", signed_in("u1-again"), false, 3},
      {"on again", signed_in("u1-later"), true, 4},
      {"signing out switches it off without a request", auth::SessionState::logged_out(), false, 4},
  };
  // Each step waits for its result before the next session is sent, so every session is seen on
  // its own.
  for (const Step& step : steps) {
    sessions_tx.send(step.session);
    ASSERT_TRUE(status_reaches([&](const BridgeStatus& s) { return s.enabled == step.enabled && flag_reads() == step.reads; }))
        << step.what;
  }
  // Switched off by the third and fifth steps, on by the first and fourth; the failed read in
  // between logs neither. The wait is there because the log entry may come after the status
  // change.
  EXPECT_TRUE(eventually([&] { return logged("roblox_bridge.disabled") == 2; }));
  EXPECT_EQ(logged("roblox_bridge.enabled"), 2U);
}

}  // namespace
}  // namespace bridge_test
}  // namespace qv::app::roblox_bridge
