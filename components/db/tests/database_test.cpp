// tests/database_test.cpp - the shared handle: the writer's queue order, a full queue, shut-down,
// jobs that fail or throw, and reads on their own connections beside the writer.
#include "qv/db/database.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qv/async/runtime.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/db/open.hpp"
#include "support.hpp"

namespace qv::db {
namespace database_test {
namespace {

namespace asio = boost::asio;
using testing::query_int;
using async::block_on;
using testing::TempFolder;
using testing::WriterGate;

using Changed = std::expected<std::int64_t, Error>;

// Appends one row to `runs`; its rowid records the order in which the writer ran the jobs.
auto append(std::int64_t source, std::int64_t n) {
  // Captures by value, because the job runs later on the writer thread, when the caller's
  // arguments may be gone.
  return [source, n](Connection& c) { return c.execute("INSERT INTO runs (source, n) VALUES (?1, ?2)", source, n); };
}

// Keeps the writer busy inside one job so that a test can fill the queue behind it. The gate is
// captured by reference and must outlive the job.
auto hold(WriterGate& gate) {
  return [&gate](Connection&) -> std::expected<void, Error> {
    gate.hold();
    return {};
  };
}

// Each test gets its own database file, a runtime and one `Database` handle. Writes go through the
// handle's queue, while checks open the file separately and so see only what has been committed.
// The `runs` table serves as the log of execution: ids rise in the order the jobs ran.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(file_, runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    db_.emplace(std::move(*opened));
    // The table is created through the writer as well, so the fixture already depends on an
    // awaited write being answered.
    auto made = block_on(runtime_, db_->write([](Connection& c) {
      return c.execute("CREATE TABLE runs (id INTEGER PRIMARY KEY, source INTEGER NOT NULL, n INTEGER NOT NULL)");
    }));
    ASSERT_TRUE(made.has_value()) << made.error().message();
  }

  Database& db() { return *db_; }
  // Does not use the handle, so it still works after `close` or once `db_` has been reset.
  std::int64_t rows() { return query_int(file_, "SELECT count(*) FROM runs"); }

  // (source, n) of every row in the order the writer ran them.
  std::vector<std::pair<std::int64_t, std::int64_t>> runs() {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    auto reader = open_read_connection(file_);
    EXPECT_TRUE(reader.has_value());
    auto st = reader->prepare("SELECT source, n FROM runs ORDER BY id");
    EXPECT_TRUE(st.has_value());
    // A step error ends the loop as the last row does; callers then see a list that is too short.
    for (auto row = st->step(); row && *row; row = st->step()) {
      out.emplace_back(st->column_int64(0), st->column_int64(1));
    }
    return out;
  }

  // An awaited write: every job queued before it has run once it answers.
  void barrier() { ASSERT_TRUE(block_on(runtime_, db().write(append(-1, -1))).has_value()); }

  TempFolder folder_;
  std::filesystem::path file_ = folder_ / "data" / "agent.db";
  // Declared before `db_`, so the handle is destroyed first and its writer can finish while the
  // runtime still exists.
  async::Runtime runtime_{{.worker_threads = 4, .blocking_threads = 4}};
  // Optional so that a test can drop the fixture's handle early.
  std::optional<Database> db_;
};

TEST_F(DatabaseTest, JobsRunInQueueOrderWhateverWayTheyWereQueued) {
  constexpr int kJobs = 3000;
  // One task mixing the three kinds of write: each runs in the order the task issued it.
  block_on(runtime_, [](Database db) -> asio::awaitable<void> {
    for (int i = 0; i < kJobs; ++i) {
      // The kinds differ in what the task waits for: `write` for the result, `write_critical` for
      // a place in the queue, `write_detached` for nothing. At most two jobs follow an awaited one
      // before the next, so the detached write never meets a full queue.
      if (i % 3 == 0) {
        auto done = co_await db.write(append(0, i));
        EXPECT_TRUE(done.has_value());
      } else if (i % 3 == 1) {
        co_await db.write_critical("test.critical", append(0, i));
      } else {
        EXPECT_TRUE(db.write_detached("test.detached", append(0, i)));
      }
    }
  }(db()));
  barrier();
  const auto order = runs();
  // The extra row is the barrier's own, written after all the jobs.
  ASSERT_EQ(order.size(), kJobs + 1U);
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_EQ(order[static_cast<std::size_t>(i)], std::make_pair(std::int64_t{0}, std::int64_t{i}));
  }
}

TEST_F(DatabaseTest, ConcurrentTasksKeepTheirOwnOrder) {
  constexpr int kTasks = 8;
  constexpr int kEach = 400;  // 3200 jobs: the queue of 1024 fills and the senders wait
  std::vector<async::TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) {
    // The lambda captures nothing and takes its data as parameters. Those are stored in the
    // coroutine frame, while the closure itself is a temporary that is gone before the task ends.
    tasks.push_back(runtime_.spawn([](Database db, int source) -> asio::awaitable<void> {
      for (int i = 0; i < kEach; ++i) {
        co_await db.write_critical("test.critical", append(source, i));
      }
    }(db(), t)));
  }
  for (auto& task : tasks) {
    // A finished task has queued all its jobs, but they may not have run yet; the barrier below
    // covers the rest.
    task.wait();
  }
  barrier();
  // Holds for each source the next n expected. Sources may interleave freely, but within one
  // source n must go 0, 1, 2 and so on.
  std::vector<std::int64_t> next(kTasks, 0);
  for (const auto& [source, n] : runs()) {
    // The barrier's row has source -1, which would be an invalid index below.
    if (source < 0) {
      continue;
    }
    ASSERT_EQ(n, next[static_cast<std::size_t>(source)]) << "task " << source;
    ++next[static_cast<std::size_t>(source)];
  }
  // The order check alone would accept a missing tail; this proves that all 400 jobs of each task
  // arrived.
  EXPECT_EQ(next, std::vector<std::int64_t>(kTasks, kEach));
}

TEST_F(DatabaseTest, AFullQueueDropsDetachedWritesWhileCriticalAndAwaitedOnesWaitForRoom) {
  log::ScopedCapture capture;
  WriterGate gate;
  ASSERT_TRUE(db().write_detached("test.hold", hold(gate)));
  gate.entered.wait();  // the writer is inside the job, the queue is empty
  // With the writer held, nothing leaves the queue, so this fills it exactly and the next detached
  // write finds no room.
  for (std::size_t i = 0; i < kWriteQueueCapacity; ++i) {
    ASSERT_TRUE(db().write_detached("test.fill", append(1, static_cast<std::int64_t>(i))));
  }
  // A detached write cannot wait, so it is refused at once, and the log entry names the lost job.
  EXPECT_FALSE(db().write_detached("lives.end", append(2, 0)));
  const auto dropped = capture.sink().events_with_key("db.write_queue_full");
  ASSERT_EQ(dropped.size(), 1U);
  EXPECT_EQ(dropped[0].level, log::Level::Error);
  EXPECT_EQ(dropped[0].text("what"), "lives.end");

  // A loop the test steps by hand shows that both writers are parked, not finished.
  asio::io_context io;
  bool critical_queued = false;
  std::optional<Changed> awaited;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await db().write_critical("lives.end", append(3, 0));
    critical_queued = true;
  }, asio::detached);
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { awaited = co_await db().write(append(4, 0)); },
                 asio::detached);
  // `poll` runs only what is ready and never blocks, so both coroutines advance until they wait
  // for room and control returns here.
  io.poll();
  EXPECT_FALSE(critical_queued);
  EXPECT_FALSE(awaited.has_value());

  gate.release();
  io.run();  // returns once both coroutines have finished
  EXPECT_TRUE(critical_queued);
  ASSERT_TRUE(awaited.has_value());
  // The awaited write answers with the row count of its insert.
  EXPECT_EQ(*awaited, 1);

  const auto order = runs();
  // All the fillers plus the two that waited. The holding job writes no row and the refused one
  // never ran.
  ASSERT_EQ(order.size(), kWriteQueueCapacity + 2);
  // The waiting writes run after everything queued before them, in the order in which they began
  // to wait.
  EXPECT_EQ(order[kWriteQueueCapacity], std::make_pair(std::int64_t{3}, std::int64_t{0}));
  EXPECT_EQ(order[kWriteQueueCapacity + 1], std::make_pair(std::int64_t{4}, std::int64_t{0}));
  // Still one event: waiting for room is not logged as a loss.
  EXPECT_EQ(capture.count("db.write_queue_full"), 1U);
}

TEST_F(DatabaseTest, ACriticalWriteWithACallbackTellsWhetherItWasCommitted) {
  log::ScopedCapture capture;
  std::map<std::string, bool> told;
  std::mutex told_mutex;  // the writer thread tells, the test reads
  const auto tell = [&](std::string what) {
    // `what` is copied because it is a parameter of `tell`, which has returned by the time the
    // callback runs; the map and mutex belong to the test and outlive it.
    return [&, what](bool committed) {
      std::lock_guard lock(told_mutex);
      told[what] = committed;
    };
  };
  // No table called `missing` exists, so this job is queued normally and fails only when it runs.
  const auto failing = [](Connection& c) -> Changed { return c.execute("INSERT INTO missing VALUES (1)"); };
  EXPECT_TRUE(block_on(runtime_, db().write_critical("test.kept", append(1, 1), tell("kept"))));
  // The awaited bool says that the job was queued, not that it succeeded. Here it is true while
  // the callback reports false.
  EXPECT_TRUE(block_on(runtime_, db().write_critical("test.failing", failing, tell("failing"))));
  barrier();
  {
    std::lock_guard lock(told_mutex);
    EXPECT_EQ(told, (std::map<std::string, bool>{{"failing", false}, {"kept", true}}));
  }
  EXPECT_EQ(rows(), 2);  // the kept row and the barrier's
  db().close();
  // After `close` the job is not accepted: the answer is false and the callback is not called, so
  // the map keeps its two entries.
  EXPECT_FALSE(block_on(runtime_, db().write_critical("test.late", append(1, 2), tell("late"))));
  std::lock_guard lock(told_mutex);
  EXPECT_EQ(told.size(), 2U);
}

TEST_F(DatabaseTest, CloseRunsEveryQueuedJobThenWritesAnswerWriterGone) {
  log::ScopedCapture capture;
  WriterGate gate;
  ASSERT_TRUE(db().write_detached("test.hold", hold(gate)));
  gate.entered.wait();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(db().write_detached("test.fill", append(1, i)));
  }
  // Must come before `close`, which waits on this thread for the writer; with the gate still shut
  // neither would move on.
  gate.release();
  db().close();
  EXPECT_EQ(rows(), 300);  // close returned only after the writer had drained the queue

  auto refused = block_on(runtime_, db().write(append(2, 0)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, Code::WriterGone);
  EXPECT_EQ(refused.error().message(), "el hilo escritor terminó");
  EXPECT_FALSE(db().write_detached("lives.end", append(2, 1)));
  // Returns instead of waiting, since a closed queue will never have room again.
  block_on(runtime_, db().write_critical("lives.end", append(2, 2)));
  const auto dropped = capture.sink().events_with_key("db.write_queue_full");
  // The detached and the critical write are logged as dropped. The awaited one is not, because its
  // caller received the error.
  ASSERT_EQ(dropped.size(), 2U);
  EXPECT_EQ(dropped[1].text("what"), "lives.end");
  db().close();  // idempotent
  EXPECT_EQ(rows(), 300);
}

TEST_F(DatabaseTest, DroppingTheLastHandleDrainsTheQueue) {
  WriterGate gate;
  ASSERT_TRUE(db().write_detached("test.hold", hold(gate)));
  gate.entered.wait();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(db().write_detached("test.fill", append(1, i)));
  }
  // The gate opens first, because dropping the last handle waits for the writer to work through
  // the queue.
  gate.release();
  db_.reset();
  EXPECT_EQ(rows(), 300);
}

TEST_F(DatabaseTest, AJobMayCloseItsOwnDatabaseOrHoldItsLastHandle) {
  // close() on the writer cannot join itself: it closes the queue and what is queued still runs.
  WriterGate gate;
  ASSERT_TRUE(db().write_detached("test.hold", hold(gate)));
  gate.entered.wait();
  std::latch closed(1);
  // The job owns a copy of the handle, so `close` is called from the writer thread itself.
  ASSERT_TRUE(db().write_detached("test.close", [db = db(), &closed](Connection&) -> Changed {
    db.close();
    closed.count_down();
    return 0;
  }));
  // Queued while the gate is still shut, so it is accepted before the closing job runs and must
  // still be carried out after it.
  ASSERT_TRUE(db().write_detached("test.after", append(1, 1)));
  gate.release();
  // Waits until the queue has been closed, so that the next write is certain to come too late.
  closed.wait();
  auto refused = block_on(runtime_, db().write(append(1, 2)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, Code::WriterGone);
  db().close();  // from outside: joins
  // Row (1, 1) shows that the job behind the close still ran; (1, 2) was refused.
  EXPECT_EQ(runs(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));

  // The last handle dropped by a job on the writer: the writer finishes on its own.
  auto other = open_database(folder_ / "other.db", runtime_);
  ASSERT_TRUE(other.has_value());
  // Signals when its handle has been given up. Copying is disabled so that the latch is counted
  // down only once.
  class LastHandle {
   public:
    LastHandle(Database handle, std::latch& gone) : db(std::move(handle)), gone_(gone) {}
    LastHandle(const LastHandle&) = delete;
    LastHandle& operator=(const LastHandle&) = delete;
    ~LastHandle() {
      // Members are destroyed after the destructor body, so the handle is dropped explicitly to
      // make the signal come after it.
      db.reset();
      gone_.count_down();
    }
    std::optional<Database> db;

   private:
    std::latch& gone_;
  };
  std::latch gone(1);
  auto holder = std::make_shared<LastHandle>(std::move(*other), gone);
  ASSERT_TRUE(holder->db->write_detached("test.last", [holder](Connection&) -> Changed { return 0; }));
  holder.reset();
  gone.wait();  // the last handle went on the writer thread without ending the process
}

TEST_F(DatabaseTest, AThrowingJobAnswersNoAnswerIsRolledBackAndTheWriterGoesOn) {
  log::ScopedCapture capture;
  auto thrown = block_on(runtime_, db().write([](Connection& c) -> Changed {
    // The insert succeeds before the throw, so the absence of (9, 9) below proves a rollback and
    // not merely a failed statement.
    EXPECT_TRUE(c.execute("INSERT INTO runs (source, n) VALUES (9, 9)").has_value());
    throw std::runtime_error("boom");
  }));
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().code, Code::WriterNoAnswer);
  EXPECT_EQ(thrown.error().message(), "el hilo escritor no respondió");

  EXPECT_TRUE(db().write_detached("test.throws", [](Connection&) -> Changed { throw std::logic_error("bang"); }));
  // Shows that the writer thread survived both exceptions, and also makes sure both failures are
  // logged before the log is read.
  auto next = block_on(runtime_, db().write(append(1, 1)));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(runs(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));

  const auto failed = capture.sink().events_with_key("db.write_failed");
  // An exception is logged even for the awaited write, whose caller learns only that no answer
  // came.
  ASSERT_EQ(failed.size(), 2U);
  EXPECT_EQ(failed[0].text("error"), "boom");
  EXPECT_EQ(failed[1].text("what"), "test.throws");
  EXPECT_EQ(failed[1].text("error"), "bang");
}

TEST_F(DatabaseTest, AFailingOperationIsRolledBackWhole) {
  log::ScopedCapture capture;
  // The first insert works and the second breaks NOT NULL, so a row with source 5 would remain if
  // the job were not undone as a whole.
  const auto two_inserts = [](Connection& c) -> Changed {
    if (auto first = c.execute("INSERT INTO runs (source, n) VALUES (5, 5)"); !first) {
      return first;
    }
    return c.execute("INSERT INTO runs (source, n) VALUES (5, NULL)");
  };
  auto awaited = block_on(runtime_, db().write(two_inserts));
  ASSERT_FALSE(awaited.has_value());
  EXPECT_EQ(awaited.error().message(), "NOT NULL constraint failed: runs.n");

  EXPECT_TRUE(db().write_detached("lives.end", two_inserts));
  barrier();
  EXPECT_EQ(rows(), 1);  // only the barrier's row
  const auto failed = capture.sink().events_with_key("db.write_failed");
  // Only the detached failure is logged; the awaited one handed its error to the caller.
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("what"), "lives.end");
  EXPECT_EQ(failed[0].text("error"), "NOT NULL constraint failed: runs.n");
}

TEST_F(DatabaseTest, ASavepointInsideAJobRollsBackOnlyItsPart) {
  auto done = block_on(runtime_, db().write([](Connection& c) -> Changed {
    if (auto a = c.execute("INSERT INTO runs (source, n) VALUES (1, 1)"); !a) {
      return a;
    }
    {
      // Nests inside the transaction that surrounds the job, so undoing it leaves the first insert
      // in place.
      auto savepoint = Savepoint::open(c, "rules_state");
      if (!savepoint) {
        return std::unexpected(savepoint.error());
      }
      if (auto b = c.execute("INSERT INTO runs (source, n) VALUES (1, 2)"); !b) {
        return b;
      }
      // Dropped without release: rolled back to the savepoint.
    }
    // Runs after the savepoint is gone and returns success, so rows 1 and 3 are committed
    // together.
    return c.execute("INSERT INTO runs (source, n) VALUES (1, 3)");
  }));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(runs(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {1, 3}}));
}

TEST_F(DatabaseTest, ReadsRunOnTheirOwnReadOnlyConnectionsBesideTheWriter) {
  const auto count = [](Connection& c) -> std::expected<std::int64_t, Error> {
    auto st = c.prepare("SELECT count(*) FROM runs");
    if (!st) {
      return std::unexpected(st.error());
    }
    // A bare count(*) yields exactly one row, so only an error needs handling before the column is
    // read.
    if (auto row = st->step(); !row) {
      return std::unexpected(row.error());
    }
    return st->column_int64(0);
  };

  // The writer holds an open transaction with one uncommitted row.
  WriterGate gate;
  // Inserts before holding, so the row exists but stays uncommitted for as long as the gate is
  // shut.
  ASSERT_TRUE(db().write_detached("test.hold", [&gate](Connection& c) -> Changed {
    auto inserted = c.execute("INSERT INTO runs (source, n) VALUES (1, 1)");
    gate.hold();
    return inserted;
  }));
  gate.entered.wait();
  EXPECT_EQ(block_on(runtime_, db().read(count)), 0);  // neither blocked nor seeing the uncommitted row
  gate.release();
  barrier();
  // The row from the held job plus the barrier's row.
  EXPECT_EQ(block_on(runtime_, db().read(count)), 2);

  auto write = block_on(runtime_, db().read([](Connection& c) { return c.execute("DELETE FROM runs"); }));
  ASSERT_FALSE(write.has_value());
  EXPECT_EQ(write.error().code, Code::Storage);
  EXPECT_EQ(write.error().message(), "attempt to write a readonly database");

  auto thrown = block_on(runtime_, db().read([](Connection&) -> Changed { throw std::runtime_error("boom"); }));
  ASSERT_FALSE(thrown.has_value());
  // An exception in a read becomes an error value carrying its text, unlike a throwing write,
  // which answers WriterNoAnswer.
  EXPECT_EQ(thrown.error().code, Code::ReadInterrupted);
  EXPECT_EQ(thrown.error().message(), "lectura interrumpida: boom");
  EXPECT_EQ(rows(), 2);
}

TEST_F(DatabaseTest, AReadOfAMissingFileFailsWithoutCreatingIt) {
  const auto missing = folder_ / "elsewhere" / "agent.db";
  auto other = open_database(missing, runtime_);
  ASSERT_TRUE(other.has_value());
  // Closes the writer before the file is removed. The handle still takes reads, and the one below
  // fails with Storage rather than WriterGone.
  other->close();
  std::filesystem::remove(missing);
  auto failed = block_on(runtime_, other->read([](Connection&) -> std::expected<int, Error> { return 1; }));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, Code::Storage);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace database_test
}  // namespace qv::db
