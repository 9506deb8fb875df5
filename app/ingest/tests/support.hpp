// tests/support.hpp - an ingest service on a real agent.db, a virtual clock, a scripted session and
// transport, and the UI events and problems it produces.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ingest/services/ingest_service.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/async/watch.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::ingest::testing {

inline constexpr std::int64_t kT0 = 1'767'225'600'000;  // 2026-01-01T00:00:00.000Z
inline constexpr std::string_view kUser = "user-1";
inline constexpr std::string_view kCloud = "https://api.quorvane.test";

// Polls until the condition holds, and gives up with false after ten seconds of real time. The
// limit uses steady_clock because the virtual clock stands still until a test advances it. The
// condition runs many times, so it must be cheap and free of lasting effects.
template <class Condition>
bool eventually(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The default user is the one add_batch() also writes, so session and batches match unless a test
// passes another id.
inline auth::SessionState signed_in(std::string user_id = std::string(kUser)) {
  return auth::SessionState::logged_in(auth::SessionSummary{std::move(user_id), "a@b.co", {"streamer"}, false, kT0, true});
}

class FakeSession final : public SessionPort {
 public:
  // Only the sender of the watch pair is kept; receivers are made on demand by subscribe().
  explicit FakeSession(auth::SessionState initial) : sender_(async::watch<auth::SessionState>(std::move(initial)).first) {}

  auth::SessionState state() const override { return sender_.get(); }
  async::WatchReceiver<auth::SessionState> subscribe() const override { return sender_.subscribe(); }
  // No co_await stands between taking the lock and co_return, so the mutex is not held across a
  // suspension.
  boost::asio::awaitable<std::optional<std::string>> access_token() override {
    std::lock_guard lock(mutex_);
    co_return token_;
  }
  // Counts the call and returns refreshed_ without storing it in token_. access_token() therefore
  // goes on giving "tok-1" after a refresh, and a post carrying "tok-2" must have used this
  // result.
  boost::asio::awaitable<std::optional<std::string>> refresh() override {
    std::lock_guard lock(mutex_);
    ++refreshes_;
    co_return refreshed_;
  }

  // Changes only the session state; the tokens stay as they are until set_tokens().
  void publish(auth::SessionState state) { sender_.send(std::move(state)); }
  void set_tokens(std::optional<std::string> token, std::optional<std::string> refreshed) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
    refreshed_ = std::move(refreshed);
  }
  int refreshes() const {
    std::lock_guard lock(mutex_);
    return refreshes_;
  }

 private:
  async::WatchSender<auth::SessionState> sender_;
  mutable std::mutex mutex_;  // tokens are read on the runtime, set by the test
  std::optional<std::string> token_ = "tok-1";
  std::optional<std::string> refreshed_ = "tok-2";
  int refreshes_ = 0;
};

struct Post {
  std::string token;
  std::vector<std::uint8_t> body;
  std::int64_t at_ms = 0;
};

// Answers posts from its script in order, then 202 {"status":"queued"}.
class FakeTransport final : public BatchTransport {
 public:
  explicit FakeTransport(async::Clock& clock) : clock_(clock) {}

  boost::asio::awaitable<std::expected<PostReply, std::string>> post_batch(std::string token,
                                                                          std::vector<std::uint8_t> body) override {
    std::lock_guard lock(mutex_);
    // The post is recorded before the script is consulted, so posts() also counts those that are
    // answered with an error.
    posts_.push_back(Post{std::move(token), std::move(body), clock_.now_ms()});
    if (script_.empty()) co_return PostReply{202, std::nullopt, R"({"status":"queued"})"};
    auto reply = std::move(script_.front());
    script_.pop_front();
    co_return reply;
  }

  // Replies are used up one per post, first in first out. Queue them before the task starts, or an
  // early post gets the default 202 instead.
  void answer(std::expected<PostReply, std::string> reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
  }
  // Returns a copy, so a test can index it while the runtime goes on appending.
  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  async::Clock& clock_;
  mutable std::mutex mutex_;  // posts come from the runtime, the test reads them
  std::deque<std::expected<PostReply, std::string>> script_;
  std::vector<Post> posts_;
};

// Keeps every UI event.
class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), json::to_text(payload));
  }
  // Shares one list with emit(), so events of both kinds stay in the order they arrived.
  void emit_ordered(std::string_view name, const json::OrderedValue& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), json::to_text(payload));
  }
  // The payloads of `name`, as JSON text.
  std::vector<std::string> of(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [event, payload] : events_) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;  // events come from the runtime
  std::vector<std::pair<std::string, std::string>> events_;
};

// Member order matters here: transport_ and problems_ are built from clock_ and sink_, which must
// come before them, and service_ is released before the database, clock and runtime it works with.
class IngestFixture : public ::testing::Test {
 protected:
  IngestFixture() {
    auto opened = db::open_database(folder_ / "agent.db", runtime_);
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    // The service starts its background tasks through this function, which keeps each handle so
    // that the destructor can end them. The lock is taken only after the task is spawned, because
    // that task may itself spawn another and need the same mutex.
    auto spawn = [this](boost::asio::awaitable<void> task, std::string_view name) {
      async::TaskHandle handle = runtime_.spawn(std::move(task), name);
      std::lock_guard lock(tasks_mutex_);
      tasks_.push_back(std::move(handle));
    };
    service_ = std::make_shared<IngestService>(
        IngestService{IngestHandle{*database_, session_, &clock_, std::make_shared<IngestSignals>()},
                      tiktok_capture::CaptureBus(),
                      [this] { return jitter_; },
                      transport_,
                      problems_,
                      std::make_shared<ingest_core::UuidV7Source>(),
                      std::make_shared<ingest_store::GameSessionTable>(),
                      "0.1.44153",
                      std::string(kCloud),
                      spawn});
  }
  ~IngestFixture() override {
    std::vector<async::TaskHandle> tasks;
    {
      // The handles are copied out so that no lock is held during wait(). A task that is just
      // spawning another needs tasks_mutex_ and could otherwise never finish.
      std::lock_guard lock(tasks_mutex_);
      tasks = tasks_;
    }
    // All tasks are told to stop before the first wait. The waits must end in this body, since the
    // members the tasks use are destroyed right after it.
    for (const async::TaskHandle& task : tasks) task.abort();
    for (const async::TaskHandle& task : tasks) task.wait();
  }

  template <class T>
  T run(boost::asio::awaitable<T> work) {
    return async::block_on(runtime_, std::move(work));
  }

  // Runs `sql` on the writer (test set-up).
  void exec(const std::string& sql) {
    auto done = run(database_->write([sql](db::Connection& c) -> std::expected<void, db::Error> {
      return c.execute_script(sql);
    }));
    // ASSERT leaves only exec(), so the calling test goes on after a failed set-up with the
    // failure recorded.
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }

  // The first column of every row of `sql`, as text ("-" for NULL), after every queued write.
  std::vector<std::string> column(const std::string& sql) {
    // This write changes nothing. Awaiting it puts the read behind the writes queued earlier,
    // which the separate read connection could otherwise miss.
    auto flushed = run(database_->write([](db::Connection&) -> std::expected<int, db::Error> { return 0; }));
    EXPECT_TRUE(flushed.has_value());
    auto connection = db::open_read_connection(database_->path());
    EXPECT_TRUE(connection.has_value());
    std::vector<std::string> out;
    auto statement = connection->prepare(sql);
    EXPECT_TRUE(statement.has_value()) << sql;
    if (!statement) return out;
    for (auto row = statement->step(); row && *row; row = statement->step()) {
      out.push_back(statement->column_optional_text(0).value_or("-"));
    }
    return out;
  }
  // Each call that does not find exactly one row records a failure, even inside eventually(). Poll
  // with it only when the row already exists or the query is an aggregate such as COUNT(*).
  std::string one(const std::string& sql) {
    std::vector<std::string> rows = column(sql);
    EXPECT_EQ(rows.size(), 1u) << sql;
    return rows.empty() ? std::string() : rows.front();
  }

  // Adds a pending batch of `user` created at `created_at`, due at `due_ms`.
  void add_batch(const std::string& batch_id, const std::string& created_at, std::int64_t due_ms,
                 std::string status = "pending", std::string user = std::string(kUser)) {
    exec("INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, "
         "raw_bytes, rows, next_attempt_at_ms) VALUES ('" +
         batch_id + "', 'live-1', '" + user + "', '" + created_at + "', 0, '" + status + "', X'1F8B', 2, 10, 3, " +
         std::to_string(due_ms) + ")");
  }

  [[nodiscard]] IngestSignals& signals() const { return service_->signals(); }

  // Declared first and so destroyed last, after the database that lives in it.
  qv::testing::TempFolder folder_{"qv-ingest-"};
  log::ScopedCapture capture_;
  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  async::VirtualClock clock_{kT0, 1'000'000};
  std::optional<db::Database> database_;
  std::shared_ptr<FakeSession> session_ = std::make_shared<FakeSession>(signed_in());
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>(clock_);
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<problems::ProblemCenter> problems_ =
      std::make_shared<problems::ProblemCenter>(sink_, [this] { return clock_.now_ms(); });
  // Read through a callback at the time of use, so a test can set it before starting a task. At
  // 0.0 a delay is not stretched or shortened.
  double jitter_ = 0.0;
  std::shared_ptr<IngestService> service_;
  std::mutex tasks_mutex_;  // tasks spawned by tasks arrive from the runtime
  std::vector<async::TaskHandle> tasks_;
};

}  // namespace qv::app::ingest::testing
