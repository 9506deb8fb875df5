// tests/control_service_test.cpp - the control service against the fake cloud's WebSocket, on a
// real SQLite file: one channel per login, the stale channel replaced, the owner claim, the
// reports of crash recovery after the hello, and the status the stop leaves behind.
#include "control/services/control_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_cloud_ws.hpp"
#include "qv/testing/temp_folder.hpp"
#include "fixed_token.hpp"
#include "qv/control_channel/ws_transport.hpp"

namespace qv::app::control {
namespace control_service_test {
namespace {

using control_channel::ConnectionStatus;
using qv::testing::WsConnectionRecord;
using Seen = std::vector<WsConnectionRecord>;

// Upper bound for waits on another thread. A wait returns as soon as its condition holds, so the
// full time is spent just when a test fails.
constexpr auto kLimit = std::chrono::seconds(10);


// Searches the raw text, so it relies on JSON written without spaces. The closing quote makes the
// match exact: "live" does not match a message of type "live.ended".
bool has_type(const std::string& text, std::string_view type) {
  return text.find(R"("type":")" + std::string(type) + "\"") != std::string::npos;
}

// The service runs on real runtime threads with the system clock, so tests wait for states and
// messages instead of advancing time. Data shared with its callbacks is guarded by mutex_.
class ControlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    ASSERT_TRUE(opened.has_value());
    database_.emplace(std::move(*opened));
    control_channel::ClientConfig config;
    config.api_base = cloud_.base_url();
    config.agent_version = "0.1.44153";
    config.backoff_unit_ms = 1;
    // The user callback reads user_ each time it is called, so a test can change the signed-in
    // user between two starts of the same service.
    service_ = std::make_shared<ControlService>(ControlServiceParts{
        &runtime_, &clock_, *database_, [this] { return user(); }, std::make_shared<testing::FixedToken>(),
        std::make_shared<control_channel::ControlApi>(cloud_.base_url(), "0.1.44153"),
        control_channel::make_ws_connector(), config, bus_, updates_,
        std::make_shared<control_channel::ReleaseSinkSlot>(), nullptr,
        [this](std::string_view name, const json::OrderedValue& payload) {
          // Status events arrive on runtime threads, so the list is locked. Each becomes one line,
          // the name, a space and the JSON payload, which lets tests compare whole strings.
          std::lock_guard lock(mutex_);
          events_.emplace_back(std::string(name) + " " + json::to_text(payload));
        }});
  }
  // The callbacks given to the service capture this fixture, so the service is stopped before any
  // member is destroyed. A test that has already stopped it loses nothing, because a second stop
  // is silent.
  void TearDown() override { async::block_on(runtime_, service_->stop()); }

  std::optional<std::string> user() {
    std::lock_guard lock(mutex_);
    return user_;
  }
  void sign_in(std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    user_ = std::move(id);
  }
  // Returns a copy made under the lock, so the caller can walk through it while the service goes
  // on adding events.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Returns when the start has finished, which can be before the channel is connected. Tests that
  // need a connection follow it with reaches().
  void start() { async::block_on(runtime_, service_->start()); }
  void stop() { async::block_on(runtime_, service_->stop()); }
  // Waits (bounded) until the status mirror shows `kind`.
  bool reaches(ConnectionStatus::Kind kind) {
    // The promise moves into the coroutine, so a coroutine that reaches the state after the wait
    // has timed out still writes to valid state.
    std::promise<void> reached;
    auto future = reached.get_future();
    // The lambda captures nothing and takes everything as parameters. Parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    runtime_.spawn([](async::WatchReceiver<StatusMirror> rx, ConnectionStatus::Kind wanted,
                      std::promise<void> done) -> boost::asio::awaitable<void> {
      // Looks at the current value before waiting for a change, so a state reached before the call
      // is not missed.
      StatusMirror now = rx.get();
      // An empty mirror means that no channel runs, so it matches no kind and the loop goes on
      // waiting.
      while (!now || now->kind != wanted) {
        std::optional<StatusMirror> next = co_await rx.changed();
        if (!next) co_return;
        now = *next;
      }
      done.set_value();
    }(service_->watch_status(), kind, std::move(reached)));
    return future.wait_for(kLimit) == std::future_status::ready;
  }
  // The assertion returns from this helper, not from the test: a failed statement marks the test
  // as failed, but its next lines still run.
  void execute(const std::string& sql) {
    // Holds its own copy of the SQL, because the job runs on another thread.
    auto job = [sql](db::Connection& c) { return c.execute(sql); };
    auto done = async::block_on(runtime_, database_->write(std::move(job)));
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }
  // The argument is appended to the query as it stands, so a caller may add a condition, as in
  // "lives WHERE ended_at IS NULL". A failed read gives -1, which no real count can equal.
  std::int64_t count(const std::string& table) {
    // The return type is written out because the error and the number are different types and
    // could not be deduced as one.
    auto select = [table](db::Connection& c) -> std::expected<std::int64_t, db::Error> {
      auto statement = c.prepare("SELECT COUNT(*) FROM " + table);
      if (!statement) return std::unexpected(statement.error());
      // The column can be read only after a step. COUNT(*) yields one row even for an empty table.
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      return statement->column_int64(0);
    };
    auto counted = async::block_on(runtime_, database_->read(std::move(select)));
    return counted.value_or(-1);
  }

  log::ScopedCapture logs_;
  ::qv::testing::TempFolder folder_{"qv-control-service-"};
  ::qv::testing::FakeCloud cloud_;
  ::qv::testing::WsEndpoint control_ = cloud_.websocket("/v1/agent/control");
  async::SystemClock clock_;
  async::BroadcastSender<control_channel::ServerMessage> bus_ = async::broadcast<control_channel::ServerMessage>(64);
  async::BroadcastSender<ConfigUpdated> updates_ = async::broadcast<ConfigUpdated>(64);
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  std::optional<db::Database> database_;
  std::mutex mutex_;  // guards user_ and events_, touched from runtime threads
  std::optional<std::string> user_ = "u1";
  std::vector<std::string> events_;
  // Declared last and so destroyed first, while the runtime, clock and database it was given still
  // exist.
  std::shared_ptr<ControlService> service_;
};

TEST_F(ControlServiceTest, TwoQuickStartsGiveOneChannelAndTheStopLeavesItOffline) {
  std::promise<void> both;
  auto done = both.get_future();
  // One start runs on the runtime while the test thread makes the other, so the two can overlap.
  // As in reaches(), the arguments are parameters so that they live as long as the coroutine.
  runtime_.spawn([](std::shared_ptr<ControlService> service, std::promise<void> out) -> boost::asio::awaitable<void> {
    co_await service->start();
    out.set_value();
  }(service_, std::move(both)));
  start();
  // Both starts must be over before connections are counted, or a second channel could still
  // appear after the check.
  ASSERT_EQ(done.wait_for(kLimit), std::future_status::ready);
  ASSERT_TRUE(reaches(ConnectionStatus::Kind::ConnectedWs));
  EXPECT_EQ(control_.connections().size(), 1U);
  EXPECT_EQ(json::to_text(control_status_payload(service_->status())), R"({"status":"connected_ws","retry_in_ms":null})");

  stop();
  // The server side notices the close a little later than the client, so the test waits for it
  // before reading the reason. Indexing is fine here because one connection has already been
  // counted.
  ASSERT_TRUE(control_.wait_for([](const Seen& seen) { return seen[0].closed; }));
  EXPECT_EQ(control_.connections()[0].close_reason, "logout");
  EXPECT_FALSE(service_->status().has_value());
  const auto emitted = events();
  ASSERT_FALSE(emitted.empty());
  // The first and last events are compared, not the whole list, which leaves room for the states
  // in between.
  EXPECT_EQ(emitted.front(), R"(control://status {"status":"connecting","retry_in_ms":null})");
  EXPECT_EQ(emitted.back(), R"(control://status {"status":"offline","retry_in_ms":null})");
  EXPECT_EQ(logs_.sink().events_with_key("control.stopped").size(), 1U);

  stop();  // nothing runs: silent
  EXPECT_EQ(logs_.sink().events_with_key("control.stopped").size(), 1U);
}

TEST_F(ControlServiceTest, WithoutASignedInUserTheStartDoesNothing) {
  sign_in(std::nullopt);
  start();
  EXPECT_TRUE(control_.connections().empty());
  // The start gives up before it logs anything, so a missing user is not recorded as a started
  // channel.
  EXPECT_TRUE(logs_.sink().events_with_key("control.started").empty());
}

TEST_F(ControlServiceTest, ARevokedChannelIsReplacedByTheNextStart) {
  // The script closes the first connection with code 4003. The connection made by the second start
  // stays open.
  control_.script(qv::testing::WsConnectionScript{.close_after = {{4003, "revoked"}}});
  start();
  ASSERT_TRUE(reaches(ConnectionStatus::Kind::SessionRevoked));
  // A running channel would make this start do nothing. The revoked one is finished, so it is
  // replaced and the endpoint sees a second connection.
  start();
  ASSERT_TRUE(reaches(ConnectionStatus::Kind::ConnectedWs));
  EXPECT_EQ(control_.connections().size(), 2U);
  EXPECT_EQ(logs_.sink().events_with_key("control.stale_replaced").size(), 1U);
  EXPECT_EQ(logs_.sink().events_with_key("control.access.session_revoked").size(), 1U);
}

TEST_F(ControlServiceTest, AnotherOwnerWipesTheMirrorsOnceAndTheSameOwnerKeepsThem) {
  // Subscribed before the first start so that the first claim is counted too.
  auto owner_changes = service_->subscribe_owner_changes();
  start();  // an empty database has no owner: the first claim changes it
  stop();
  // Written after u1 has claimed the database, so the row stands for data belonging to u1. The
  // live is already ended, which leaves crash recovery nothing to do.
  execute("INSERT INTO lives (live_id, room_id, unique_id, observer, started_at, ended_at, end_reason) VALUES "
          "('0190a8b2-0000-7000-8000-0000000000aa', 'r', 'h', 0, '2026-01-01T00:00:00.000Z', "
          "'2026-01-01T01:00:00.000Z', 'user_stop')");
  start();
  stop();
  EXPECT_EQ(count("lives"), 1);
  sign_in("u2");
  start();
  // The wipe is finished by the time the start returns, so the new owner's channel does not run
  // beside the old rows.
  EXPECT_EQ(count("lives"), 0);
  // The two changes are from no owner to u1 and from u1 to u2. The restart as u1 adds none.
  EXPECT_EQ(logs_.sink().events_with_key("control.owner_changed").size(), 2U);
  int notified = 0;
  while (owner_changes.try_recv()) ++notified;
  EXPECT_EQ(notified, 2);
}

TEST_F(ControlServiceTest, AnOlderRawOwnerValueIsReadAsThatUser) {
  // The value is the bare text u1, without the JSON quotes that the crash recovery test below
  // stores.
  execute("INSERT INTO settings (key, value, updated_at_ms) VALUES ('control.owner_user_id', 'u1', 0)");
  start();
  EXPECT_TRUE(logs_.sink().events_with_key("control.owner_changed").empty());
}

// A claim the store refuses stops the start: no channel for a user the local copy was not given
// to, and no crash recovery of lives that may be another owner's.
TEST_F(ControlServiceTest, AFailedOwnerClaimStartsNothing) {
  // The live has no end time, so a start that went on to crash recovery would close it.
  execute("INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES "
          "('0190a8b2-0000-7000-8000-0000000000aa', 'r', 'h', 0, '2026-01-01T00:00:00.000Z')");
  // The trigger refuses just the owner key, so the claim fails inside SQLite while other settings
  // could still be written.
  execute("CREATE TRIGGER refuse_owner BEFORE INSERT ON settings WHEN NEW.key = 'control.owner_user_id' "
          "BEGIN SELECT RAISE(ABORT, 'owner refused'); END");
  start();
  const auto failed = logs_.sink().events_with_key("control.owner_claim_failed");
  ASSERT_EQ(failed.size(), 1U);
  // The text raised by the trigger must reach the log, so that the entry tells why the claim
  // failed.
  EXPECT_NE(failed[0].text("error").find("owner refused"), std::string::npos);
  EXPECT_TRUE(logs_.sink().events_with_key("control.started").empty());
  EXPECT_EQ(count("lives WHERE ended_at IS NULL"), 1) << "the open live was recovered for an unclaimed copy";
  EXPECT_FALSE(service_->status().has_value());
  EXPECT_TRUE(control_.connections().empty());
}

TEST_F(ControlServiceTest, ReportsOfTheCrashRecoveryLeaveAfterTheHello) {
  execute("INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES "
          "('0190a8b2-0000-7000-8000-0000000000aa', 'r', 'h', 0, '2026-01-01T00:00:00.000Z')");
  // With u1 already stored as the owner, the start sees no owner change. A change would empty the
  // lives table, and there would be no open live left to recover.
  execute("INSERT INTO settings (key, value, updated_at_ms) VALUES ('control.owner_user_id', '\"u1\"', 0)");
  start();
  // The predicate may run before the connection exists, so it checks for an empty list before it
  // reads the first entry.
  ASSERT_TRUE(control_.wait_for([](const Seen& seen) { return !seen.empty() && seen[0].received.size() >= 2; }));
  const auto received = control_.connections()[0].received;
  EXPECT_TRUE(has_type(received[0], "hello"));
  // The report is created by the start, before any connection, and has to wait: the hello must be
  // the first message on the channel.
  EXPECT_TRUE(has_type(received[1], "live.ended"));
  EXPECT_NE(received[1].find(R"("reason":"chrome_crashed")"), std::string::npos);
}

TEST(ControlStatusPayload, OnlyOfflineCarriesANumber) {
  struct Case {
    StatusMirror status;
    std::string json;
  };
  // An empty mirror and a plain offline status share a name but differ in the number:
  // offline(1200) prints 1200, the empty mirror null. The long-poll case carries a 5 that must not
  // show up in the text.
  const Case cases[] = {
      {std::nullopt, R"({"status":"offline","retry_in_ms":null})"},
      {ConnectionStatus::offline(1200), R"({"status":"offline","retry_in_ms":1200})"},
      {ConnectionStatus{ConnectionStatus::Kind::Connecting, 0}, R"({"status":"connecting","retry_in_ms":null})"},
      {ConnectionStatus{ConnectionStatus::Kind::ConnectedLongPoll, 5}, R"({"status":"connected_long_poll","retry_in_ms":null})"},
      {ConnectionStatus{ConnectionStatus::Kind::SessionRevoked, 0}, R"({"status":"session_revoked","retry_in_ms":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(control_status_payload(c.status)), c.json);
}

}  // namespace
}  // namespace control_service_test
}  // namespace qv::app::control
