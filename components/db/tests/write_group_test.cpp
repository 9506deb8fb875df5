// tests/write_group_test.cpp - jobs sharing one transaction of the writer: each stays atomic on its
// own, answers only once the group committed, and every job hears of a failed COMMIT.
//
// Each test holds the writer inside a job, queues the jobs of the group behind it and lets it go,
// so the group is exactly the jobs queued; the writer's commit step is wrapped to count commits
// and, where a test asks for it, to make the real COMMIT fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "qv/async/runtime.hpp"
#include "qv/db/database.hpp"
#include "qv/log/capture_sink.hpp"
#include "support.hpp"
#include "writer_options.hpp"

namespace qv::db {
namespace write_group_test {
namespace {

namespace asio = boost::asio;
using testing::query_int;
using async::block_on;
using testing::TempFolder;
using testing::WriterGate;

using Changed = std::expected<std::int64_t, Error>;
using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::string_view kSchema =
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, source INTEGER NOT NULL, n INTEGER NOT NULL); "
    "CREATE TABLE parents (id INTEGER PRIMARY KEY); "
    "CREATE TABLE children (id INTEGER PRIMARY KEY, parent INTEGER NOT NULL REFERENCES parents(id))";

auto append(std::int64_t source, std::int64_t n) {
  return [source, n](Connection& c) { return c.execute("INSERT INTO runs (source, n) VALUES (?1, ?2)", source, n); };
}

// Inserts a row, then one that breaks NOT NULL: the operation fails after a change.
Changed append_then_fail(Connection& c, std::int64_t source) {
  if (auto first = c.execute("INSERT INTO runs (source, n) VALUES (?1, 1)", source); !first) {
    return first;
  }
  return c.execute("INSERT INTO runs (source, n) VALUES (?1, NULL)", source);
}

// A child whose parent does not exist, with the check put off to the end of the transaction.
Changed deferred_orphan(Connection& c) {
  if (auto deferred = c.execute("PRAGMA defer_foreign_keys = ON"); !deferred) {
    return deferred;
  }
  return c.execute("INSERT INTO children (parent) VALUES (999)");
}

// An answer as one comparable line: "1", "DB_STORAGE <message>" or "none".
std::string said(const std::optional<Changed>& answer) {
  if (!answer) {
    return "none";
  }
  if (!answer->has_value()) {
    return std::string(code_name(answer->error().code)) + " " + answer->error().message();
  }
  return std::to_string(**answer);
}

class WriteGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { open({.max_group_jobs = 256, .max_group_time = std::chrono::hours(1)}); }

  void open(detail::WriterOptions options) {
    db_.reset();
    options.commit = [this](Connection& c) -> std::expected<void, Error> {
      ++commits_;
      if (fail_next_commit_.exchange(false)) {
        // A real failure of COMMIT: a deferred foreign key still broken when the group ends.
        if (auto orphan = deferred_orphan(c); !orphan) {
          return std::unexpected(orphan.error());
        }
      }
      return detail::commit_group(c);
    };
    auto opened = detail::open_database(folder_ / ("agent" + std::to_string(++files_) + ".db"), runtime_, {},
                                        std::move(options));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    db_.emplace(std::move(*opened));
    auto made = block_on(runtime_, db_->write([](Connection& c) -> std::expected<void, Error> {
      return c.execute_script(kSchema);
    }));
    ASSERT_TRUE(made.has_value()) << made.error().message();
  }

  Database& db() { return *db_; }

  // Queues writes behind a held writer; `run()` lets it go and waits for every awaited answer.
  class Group {
   public:
    explicit Group(WriteGroupTest& test) : test_(test) {
      EXPECT_TRUE(test_.db().write_detached("test.hold", [this](Connection&) -> Changed {
        gate_.hold();
        return 0;
      }));
      gate_.entered.wait();
    }

    // An awaited write; its answer is at the returned index of `answers()`.
    template <Operation Op>
    std::size_t write(Op op) {
      const std::size_t index = answers_.size();
      answers_.emplace_back();
      asio::co_spawn(io_, [this, index, op = std::move(op)]() mutable -> asio::awaitable<void> {
        Changed answer = co_await test_.db().write(std::move(op));
        answers_[index] = std::move(answer);
      }, asio::detached);
      return index;
    }

    template <Operation Op>
    void detached(std::string what, Op op) {
      asio::co_spawn(io_, [this, what = std::move(what), op = std::move(op)]() mutable -> asio::awaitable<void> {
        EXPECT_TRUE(test_.db().write_detached(what, std::move(op)));
        co_return;
      }, asio::detached);
    }

    // Lets the writer go and waits for the answers. The last job queued must be an awaited
    // write, whose answer comes after every other job of the group was finished.
    const std::vector<std::optional<Changed>>& run() {
      io_.poll();  // every write is queued, in the order it was added
      commits_before_ = test_.commits_.load();
      gate_.release();
      io_.run();
      return answers_;
    }

    // Lets the writer go and counts the handlers this loop runs until every awaited write has its
    // answer.
    std::size_t hand_offs_until_answered() {
      io_.poll();
      commits_before_ = test_.commits_.load();
      gate_.release();
      const auto answered = [this] {
        return std::ranges::all_of(answers_, [](const std::optional<Changed>& answer) { return answer.has_value(); });
      };
      std::size_t handlers = 0;
      while (!answered()) {
        const std::size_t ran = io_.run_one();  // waits for the writer's next post
        if (ran == 0) break;
        handlers += ran;
      }
      return handlers;
    }

    [[nodiscard]] int commits() const { return test_.commits_.load() - commits_before_; }

   private:
    WriteGroupTest& test_;
    WriterGate gate_;
    asio::io_context io_;
    std::vector<std::optional<Changed>> answers_;
    int commits_before_ = 0;
  };

  Rows runs() {
    Rows out;
    auto reader = open_read_connection(db().path());
    EXPECT_TRUE(reader.has_value());
    auto st = reader->prepare("SELECT source, n FROM runs ORDER BY id");
    EXPECT_TRUE(st.has_value());
    for (auto row = st->step(); row && *row; row = st->step()) {
      out.emplace_back(st->column_int64(0), st->column_int64(1));
    }
    return out;
  }

  std::int64_t count(std::string_view sql) { return query_int(db().path(), sql); }

  TempFolder folder_;
  int files_ = 0;
  async::Runtime runtime_{{.worker_threads = 4, .blocking_threads = 4}};
  std::atomic<int> commits_{0};
  std::atomic<bool> fail_next_commit_{false};
  std::optional<Database> db_;
};

TEST_F(WriteGroupTest, AFailingJobRollsBackOnlyItselfAndTheGroupCommitsOnce) {
  log::ScopedCapture capture;
  Group group(*this);
  const auto first = group.write(append(1, 1));
  const auto failing = group.write([](Connection& c) { return append_then_fail(c, 2); });
  group.detached("test.failing", [](Connection& c) { return append_then_fail(c, 2); });
  // Savepoints the job opens itself nest inside the one the writer opened for it.
  const auto nested = group.write([](Connection& c) -> Changed {
    if (auto a = c.execute("INSERT INTO runs (source, n) VALUES (3, 1)"); !a) {
      return a;
    }
    {
      auto dropped = Savepoint::open(c, "rules_state");
      if (!dropped) {
        return std::unexpected(dropped.error());
      }
      if (auto b = c.execute("INSERT INTO runs (source, n) VALUES (3, 2)"); !b) {
        return b;
      }
    }
    auto kept = Savepoint::open(c, "kept");
    if (!kept) {
      return std::unexpected(kept.error());
    }
    if (auto d = c.execute("INSERT INTO runs (source, n) VALUES (3, 3)"); !d) {
      return d;
    }
    if (auto released = kept->release(); !released) {
      return std::unexpected(released.error());
    }
    return 3;
  });
  // A failure answered after a released savepoint takes that savepoint's changes with it.
  const auto refused = group.write([](Connection& c) -> Changed {
    auto inner = Savepoint::open(c, "inner");
    if (!inner) {
      return std::unexpected(inner.error());
    }
    if (auto a = c.execute("INSERT INTO runs (source, n) VALUES (4, 1)"); !a) {
      return a;
    }
    if (auto released = inner->release(); !released) {
      return std::unexpected(released.error());
    }
    return std::unexpected(Error{Code::Invalid, "rechazado"});
  });
  const auto last = group.write(append(5, 1));

  const auto& answers = group.run();
  EXPECT_EQ(group.commits(), 1);
  EXPECT_EQ(said(answers[first]), "1");
  EXPECT_EQ(said(answers[failing]), "DB_STORAGE NOT NULL constraint failed: runs.n");
  EXPECT_EQ(said(answers[nested]), "3");
  EXPECT_EQ(said(answers[refused]), "DB_INVALID valor no válido: rechazado");
  EXPECT_EQ(said(answers[last]), "1");
  EXPECT_EQ(runs(), (Rows{{1, 1}, {3, 1}, {3, 3}, {5, 1}}));

  const auto failed = capture.sink().events_with_key("db.write_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("what"), "test.failing");
  EXPECT_EQ(failed[0].text("error"), "NOT NULL constraint failed: runs.n");
}

TEST_F(WriteGroupTest, TheAnswersOfACommittedGroupReachTheirLoopInOneHandOff) {
  Group group(*this);
  for (std::int64_t n = 0; n < 50; ++n) group.write(append(1, n));
  EXPECT_EQ(group.hand_offs_until_answered(), 1U) << "one post for the whole group, not one per job";
  EXPECT_EQ(group.commits(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM runs"), 50);
}

TEST_F(WriteGroupTest, AThrowingJobIsRolledBackAloneAndAnswersNoAnswer) {
  log::ScopedCapture capture;
  Group group(*this);
  const auto first = group.write(append(1, 1));
  const auto thrown = group.write([](Connection& c) -> Changed {
    EXPECT_TRUE(c.execute("INSERT INTO runs (source, n) VALUES (2, 1)").has_value());
    auto savepoint = Savepoint::open(c, "rules_state");
    EXPECT_TRUE(savepoint.has_value());
    EXPECT_TRUE(c.execute("INSERT INTO runs (source, n) VALUES (2, 2)").has_value());
    throw std::runtime_error("boom");
  });
  group.detached("test.throws", [](Connection& c) -> Changed {
    EXPECT_TRUE(c.execute("INSERT INTO runs (source, n) VALUES (3, 1)").has_value());
    throw std::logic_error("bang");
  });
  const auto last = group.write(append(4, 1));

  const auto& answers = group.run();
  EXPECT_EQ(group.commits(), 1);
  EXPECT_EQ(said(answers[first]), "1");
  EXPECT_EQ(said(answers[thrown]), "DB_WRITER_NO_ANSWER el hilo escritor no respondió");
  EXPECT_EQ(said(answers[last]), "1");
  EXPECT_EQ(runs(), (Rows{{1, 1}, {4, 1}}));

  const auto failed = capture.sink().events_with_key("db.write_failed");
  ASSERT_EQ(failed.size(), 2U);
  EXPECT_EQ(failed[0].text("what"), "write");
  EXPECT_EQ(failed[0].text("error"), "boom");
  EXPECT_EQ(failed[1].text("what"), "test.throws");
  EXPECT_EQ(failed[1].text("error"), "bang");
}

TEST_F(WriteGroupTest, AFailedCommitAnswersItsErrorToEveryJobOfTheGroup) {
  log::ScopedCapture capture;
  fail_next_commit_ = true;
  Group group(*this);
  const auto first = group.write(append(1, 1));
  const auto failing = group.write([](Connection& c) { return append_then_fail(c, 2); });
  group.detached("lives.end", append(3, 1));
  const auto last = group.write(append(4, 1));

  const auto& answers = group.run();
  EXPECT_EQ(group.commits(), 1);
  EXPECT_EQ(said(answers[first]), "DB_STORAGE FOREIGN KEY constraint failed");
  EXPECT_EQ(said(answers[failing]), "DB_STORAGE NOT NULL constraint failed: runs.n");  // its own failure
  EXPECT_EQ(said(answers[last]), "DB_STORAGE FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM runs"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM children"), 0);

  // Detached jobs of the group, the held one included, log that their changes were lost.
  const auto failed = capture.sink().events_with_key("db.write_failed");
  ASSERT_EQ(failed.size(), 2U);
  EXPECT_EQ(failed[0].text("what"), "test.hold");
  EXPECT_EQ(failed[0].text("error"), "FOREIGN KEY constraint failed");
  EXPECT_EQ(failed[1].text("what"), "lives.end");
  EXPECT_EQ(failed[1].text("error"), "FOREIGN KEY constraint failed");

  // The writer is left outside any transaction: the next group commits.
  EXPECT_EQ(said(block_on(runtime_, db().write(append(5, 1)))), "1");
  EXPECT_EQ(runs(), (Rows{{5, 1}}));
}

TEST_F(WriteGroupTest, AJobLeavingADeferredForeignKeyBrokenFailsAlone) {
  log::ScopedCapture capture;
  Group group(*this);
  const auto parent = group.write([](Connection& c) { return c.execute("INSERT INTO parents (id) VALUES (1)"); });
  const auto orphan = group.write(deferred_orphan);
  group.detached("test.orphan", deferred_orphan);
  const auto child = group.write([](Connection& c) { return c.execute("INSERT INTO children (parent) VALUES (1)"); });
  // The deferral ended with the job that asked for it: here the broken key fails at once.
  const auto immediate = group.write([](Connection& c) -> Changed {
    auto inserted = c.execute("INSERT INTO children (parent) VALUES (998)");
    if (inserted) {
      return 1;  // deferred: the deferral of an earlier job leaked into this one
    }
    return inserted.error().message() == "FOREIGN KEY constraint failed" ? 0 : -1;
  });

  const auto& answers = group.run();
  EXPECT_EQ(group.commits(), 1);
  EXPECT_EQ(said(answers[parent]), "1");
  EXPECT_EQ(said(answers[orphan]), "DB_STORAGE FOREIGN KEY constraint failed");
  EXPECT_EQ(said(answers[child]), "1");
  EXPECT_EQ(said(answers[immediate]), "0");
  EXPECT_EQ(count("SELECT count(*) FROM parents"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM children"), 1);
  const auto failed = capture.sink().events_with_key("db.write_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("what"), "test.orphan");
  EXPECT_EQ(failed[0].text("error"), "FOREIGN KEY constraint failed");
}

TEST_F(WriteGroupTest, AGroupEndsAtItsJobCountOrItsTime) {
  struct Case {
    std::size_t max_jobs;
    std::chrono::steady_clock::duration max_time;
    int commits;  // for the held job and the 10 queued behind it
  };
  const Case cases[] = {
      {256, std::chrono::hours(1), 1},
      {4, std::chrono::hours(1), 3},
      {256, std::chrono::steady_clock::duration::zero(), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_jobs);
    open({.max_group_jobs = c.max_jobs, .max_group_time = c.max_time});
    Group group(*this);
    std::vector<std::size_t> writes;
    for (int i = 0; i < 10; ++i) {
      writes.push_back(group.write(append(1, i)));
    }
    const auto& answers = group.run();
    EXPECT_EQ(group.commits(), c.commits);
    Rows in_order;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(said(answers[writes[i]]), "1");
      in_order.emplace_back(1, static_cast<std::int64_t>(i));
    }
    // Jobs taken off the queue but left over when a group ends open the next one, in order.
    EXPECT_EQ(runs(), in_order);
  }
}

}  // namespace
}  // namespace write_group_test
}  // namespace qv::db
