// tests/durability_test.cpp - the outbox survives SIGKILL of a running uplink at random moments.
//
// A driver process runs the uplink on a real agent.db while the stand-in for the cloud accepts,
// refuses (503) or stalls its batches; the test kills it with SIGKILL once a random number of
// events was handed to the writer and then checks the file: it is intact, every row is whole, and
// per game the accepted events followed by the queued ones are exactly the live's first events in
// order (the one batch in flight may be both); once the driver said every insert was committed,
// none is missing. A restart under a new live then deletes the old live's rows and never sends
// them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/json/value.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/temp_folder.hpp"

extern char** environ;

namespace qv::roblox_uplink {
namespace durability_test {
namespace {

constexpr const char* kLive = "0190a000-0000-7000-8000-000000000001";
constexpr const char* kNextLive = "0190a000-0000-7000-8000-000000000002";
constexpr std::size_t kEvents = 2000;

// The driver process with a pipe from its standard output.
class Driver {
 public:
  explicit Driver(std::vector<std::string> args) {
    args.insert(args.begin(), QV_OUTBOX_DRIVER);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  ~Driver() {
    kill();
    if (out_ != nullptr) std::fclose(out_);
  }

  // Reads lines until `line`; false when the driver's output ended first.
  bool read_until(const std::string& line) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, out_) != nullptr) {
      std::string got(buffer);
      if (!got.empty() && got.back() == '\n') got.pop_back();
      if (got == line) return true;
    }
    return false;
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
};

struct Accepted {
  std::string game_id;
  std::string live_id;
  std::vector<std::string> ids;
};

// Accepts, refuses or stalls each batch as its random source says, and keeps what it accepted.
class StandIn {
 public:
  explicit StandIn(std::uint32_t seed) : random_(seed) {
    cloud_.on("POST", "/v1/agent/roblox/events").reply_with([this](const qv::testing::RecordedRequest& request) {
      return answer(request);
    });
  }

  std::string base_url() const { return cloud_.base_url(); }
  void always_accept() {
    std::lock_guard lock(mutex_);
    always_accept_ = true;
  }
  std::vector<Accepted> accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // Waits (a safety net of 60 s of real time) until `count` events of `live_id` were accepted.
  bool wait_for(const std::string& live_id, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      std::size_t seen = 0;
      for (const Accepted& batch : accepted_) seen += batch.live_id == live_id ? batch.ids.size() : 0;
      return seen >= count;
    });
  }

 private:
  qv::testing::ComputedReply answer(const qv::testing::RecordedRequest& request) {
    const json::Value body = json::Value::parse(request.body);
    int roll = 0;
    {
      std::lock_guard lock(mutex_);
      roll = always_accept_ ? 0 : static_cast<int>(random_() % 10);
    }
    if (roll == 1) return {503, R"({"error":{"code":"UNAVAILABLE"}})"};
    Accepted batch{body["game_id"].get<std::string>(), body["live_id"].get<std::string>(), {}};
    for (const json::Value& event : body["events"]) batch.ids.push_back(event["id"].get<std::string>());
    {
      std::lock_guard lock(mutex_);
      accepted_.push_back(std::move(batch));
    }
    changed_.notify_all();
    // A stalled answer: the batch is taken, and the agent may die before it hears so.
    if (roll == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {200, "{}"};
  }

  std::mutex mutex_;  // the server's thread answers, the test reads
  std::condition_variable changed_;
  std::mt19937 random_;
  bool always_accept_ = false;
  std::vector<Accepted> accepted_;
  qv::testing::FakeCloud cloud_;
};

struct QueuedRow {
  std::string game_id;
  std::string live_id;
  std::string event_id;
  std::string event_json;
};

std::vector<QueuedRow> queued_rows(db::Connection& connection) {
  std::vector<QueuedRow> rows;
  auto statement = connection.prepare("SELECT game_id, live_id, event_id, event_json FROM roblox_outbox ORDER BY seq");
  EXPECT_TRUE(statement.has_value());
  while (statement->step().value_or(false)) {
    rows.push_back({statement->column_text(0), statement->column_text(1), statement->column_text(2),
                    statement->column_text(3)});
  }
  return rows;
}

void expect_intact(db::Connection& connection) {
  auto check = connection.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.has_value());
  ASSERT_TRUE(check->step().value_or(false));
  EXPECT_EQ(check->column_text(0), "ok");
}

// Per game: the accepted events, then the queued ones, are the live's first events in order; the
// last accepted batch may still be queued too.
void expect_prefix(const std::string& game_id, const std::vector<Accepted>& accepted,
                   const std::vector<QueuedRow>& rows, std::size_t committed) {
  SCOPED_TRACE(game_id);
  std::vector<std::string> queued;
  for (const QueuedRow& row : rows) {
    if (row.game_id == game_id) queued.push_back(row.event_id);
  }
  std::vector<std::vector<std::string>> batches;
  for (const Accepted& batch : accepted) {
    if (batch.game_id == game_id) batches.push_back(batch.ids);
  }
  std::vector<std::string> sequence;
  for (std::size_t b = 0; b < batches.size(); ++b) {
    const bool in_flight = b + 1 == batches.size() && !queued.empty() && queued.front() == batches[b].front();
    if (in_flight) continue;
    sequence.insert(sequence.end(), batches[b].begin(), batches[b].end());
  }
  sequence.insert(sequence.end(), queued.begin(), queued.end());
  ASSERT_GE(sequence.size(), committed);
  for (std::size_t n = 0; n < sequence.size(); ++n) ASSERT_EQ(sequence[n], "ev-" + std::to_string(n)) << n;
}

TEST(OutboxDurability, SigkillAtRandomMomentsLosesAndRepeatsNothing) {
  std::mt19937 random(20260101);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    qv::testing::TempFolder folder("qv-roblox-durability-");
    const std::string path = (folder.path() / "agent.db").string();
    StandIn standin(static_cast<std::uint32_t>(random()));
    // The last round dies once every event is committed, so that none may be missing.
    const bool settled = round == 3;
    const std::size_t kill_after = 1 + random() % kEvents;
    {
      Driver driver({path, standin.base_url(), kLive, "ev-", std::to_string(kEvents)});
      ASSERT_TRUE(driver.read_until(settled ? "done" : "pushed " + std::to_string(kill_after)));
      driver.kill();
    }
    // Events handed to the writer but not yet committed may be lost, never reordered or repeated.
    const std::size_t committed = settled ? kEvents : 0;
    const std::vector<Accepted> accepted = standin.accepted();
    {
      auto connection = db::open_read_connection(path);
      ASSERT_TRUE(connection.has_value());
      expect_intact(*connection);
      const std::vector<QueuedRow> rows = queued_rows(*connection);
      for (const QueuedRow& row : rows) {
        const json::Value event = json::Value::parse(row.event_json);
        EXPECT_EQ(event["id"], row.event_id);
        EXPECT_EQ(event["game_id"], row.game_id);
        EXPECT_EQ(event["live_id"], kLive);
        EXPECT_EQ(row.live_id, kLive);
      }
      expect_prefix("game-a", accepted, rows, committed);
      expect_prefix("game-b", accepted, rows, committed);
    }

    // A restart under the next live, on a stand-in of its own so that a request the killed driver
    // left in flight cannot be taken for one of the restart's: the old rows go, never sent.
    StandIn next(static_cast<std::uint32_t>(random()));
    next.always_accept();
    {
      Driver driver({path, next.base_url(), kNextLive, "next-", "10"});
      ASSERT_TRUE(driver.read_until("done"));
      ASSERT_TRUE(next.wait_for(kNextLive, 20));
      driver.kill();
    }
    for (const Accepted& batch : next.accepted()) {
      EXPECT_EQ(batch.live_id, kNextLive);
      for (const std::string& id : batch.ids) EXPECT_EQ(id.rfind("next-", 0), 0U) << id;
    }
    auto connection = db::open_read_connection(path);
    ASSERT_TRUE(connection.has_value());
    expect_intact(*connection);
    for (const QueuedRow& row : queued_rows(*connection)) EXPECT_EQ(row.live_id, kNextLive);
  }
}

}  // namespace
}  // namespace durability_test
}  // namespace qv::roblox_uplink
