// bench/db/db_writer_bench.cpp - the writer's jobs per second against raw inserts.
//
// WriterJobs: one awaited write job per row on the "sqlite-writer" thread, issued by enough tasks
// at once that the queue of 1024 jobs stays full; the writer commits the jobs it takes together
// in one transaction. WriterDetachedBurst: the writer's own cost per job, without senders waiting
// for room or callers waiting for answers. WriterSequential: one task awaiting one write at a
// time, so every job is a group and a commit of its own, plus two thread hand-offs.
// RawOneTransaction: the same rows inserted by one prepared statement inside one transaction on a
// connection of the same settings (WAL, synchronous NORMAL). RawTransactions256: the same rows in
// transactions of 256 rows, the size of the writer's groups: the baseline the writer is held to.
// RawTransactionPerRow: one transaction per row (BEGIN IMMEDIATE, insert, COMMIT) on one thread,
// without the queue. The ratios printed at the end are medians of interleaved runs in this
// process, so the machine's load weighs on both sides of each ratio alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <latch>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/db/allocator.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/open.hpp"
#include "qv/db/transaction.hpp"
#include "qv/text/ids.hpp"

namespace {

constexpr std::int64_t kRowsPerIteration = 20000;
constexpr int kPipelineTasks = 2048;  // twice the queue: the queue stays full, senders wait
constexpr std::size_t kBurstJobs = 1000;   // fits the queue of 1024
constexpr std::int64_t kSequentialRows = 2000;
constexpr std::int64_t kRawGroupRows = 256;  // the writer's largest group

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS bench_rows (row_id INTEGER PRIMARY KEY, live_id TEXT NOT NULL, seq INTEGER NOT NULL, "
    "kind TEXT NOT NULL, ts TEXT NOT NULL, viewer_id TEXT NOT NULL, comment_text TEXT)";
constexpr std::string_view kInsert =
    "INSERT INTO bench_rows (live_id, seq, kind, ts, viewer_id, comment_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

struct Row {
  std::string live_id = "7312345678901234567";
  std::string ts = "2024-05-01T20:15:42.123Z";
  std::string viewer_id = "6800000000000000001";
  std::string comment = "hola a todos, ¿qué tal el directo?";
};

class BenchFolder {
 public:
  BenchFolder()
      : path_(std::filesystem::temp_directory_path() / ("qv-db-bench-" + qv::text::random_uuid_v4().to_string())) {}
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

boost::asio::awaitable<void> pump(qv::db::Database db, std::atomic<std::int64_t>& next, std::int64_t end,
                                  const Row& row) {
  for (std::int64_t seq = next.fetch_add(1); seq < end; seq = next.fetch_add(1)) {
    auto done = co_await db.write([seq, &row](qv::db::Connection& c) {
      return c.execute(kInsert, row.live_id, seq, "comment", row.ts, row.viewer_id, row.comment);
    });
    if (!done) {
      std::fprintf(stderr, "write failed: %s\n", done.error().message().c_str());
      std::abort();
    }
  }
}

void WriterJobs(benchmark::State& state) {
  BenchFolder folder;
  qv::async::Runtime runtime;
  auto db = qv::db::open_database(folder.path() / "agent.db", runtime);
  if (!db) {
    state.SkipWithError(db.error().message().c_str());
    return;
  }
  qv::async::TaskHandle created = runtime.spawn([](qv::db::Database handle) -> boost::asio::awaitable<void> {
    static_cast<void>(co_await handle.write([](qv::db::Connection& c) { return c.execute(kCreate); }));
  }(*db));
  created.wait();
  const Row row;
  std::int64_t base = 0;
  for (auto _ : state) {
    std::atomic<std::int64_t> next{base};
    const std::int64_t end = base + kRowsPerIteration;
    std::vector<qv::async::TaskHandle> tasks;
    tasks.reserve(kPipelineTasks);
    for (int i = 0; i < kPipelineTasks; ++i) {
      tasks.push_back(runtime.spawn(pump(*db, next, end, row)));
    }
    for (auto& task : tasks) {
      task.wait();
    }
    base = end;
  }
  state.SetItemsProcessed(state.iterations() * kRowsPerIteration);
  db->close();
}

// The writer's own cost per job: a burst of detached jobs queued while the writer is held, so no
// sender waits for room and no caller waits for an answer.
void WriterDetachedBurst(benchmark::State& state) {
  BenchFolder folder;
  qv::async::Runtime runtime;
  auto db = qv::db::open_database(folder.path() / "agent.db", runtime);
  if (!db) {
    state.SkipWithError(db.error().message().c_str());
    return;
  }
  const auto await_write = [&runtime](qv::db::Database handle, auto op) {
    qv::async::TaskHandle done = runtime.spawn([](qv::db::Database h, auto o) -> boost::asio::awaitable<void> {
      auto written = co_await h.write(std::move(o));
      if (!written) {
        std::fprintf(stderr, "write failed: %s\n", written.error().message().c_str());
        std::abort();
      }
    }(std::move(handle), std::move(op)));
    done.wait();
  };
  await_write(*db, [](qv::db::Connection& c) { return c.execute(kCreate); });
  const Row row;
  std::int64_t seq = 0;
  for (auto _ : state) {
    std::latch entered(1);
    std::latch released(1);
    db->write_detached("bench.hold", [&](qv::db::Connection&) -> std::expected<void, qv::db::Error> {
      entered.count_down();
      released.wait();
      return {};
    });
    entered.wait();
    for (std::size_t i = 0; i < kBurstJobs; ++i) {
      const bool queued = db->write_detached("bench.row", [s = seq++, &row](qv::db::Connection& c) {
        return c.execute(kInsert, row.live_id, s, "comment", row.ts, row.viewer_id, row.comment);
      });
      if (!queued) {
        std::fprintf(stderr, "burst job dropped\n");
        std::abort();
      }
    }
    released.count_down();
    await_write(*db, [](qv::db::Connection&) -> std::expected<void, qv::db::Error> { return {}; });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBurstJobs));
  // Detached failures are only logged: count the rows to be sure every job wrote its row.
  await_write(*db, [seq](qv::db::Connection& c) -> std::expected<void, qv::db::Error> {
    auto counted = c.prepare("SELECT count(*) FROM bench_rows");
    if (!counted) {
      return std::unexpected(counted.error());
    }
    auto row_ready = counted->step();
    if (!row_ready || !*row_ready || counted->column_int64(0) != seq) {
      return std::unexpected(qv::db::Error{qv::db::Code::Invalid, "rows missing after the burst"});
    }
    return {};
  });
  db->close();
}

// One task awaiting one write at a time: what a lone job costs from the caller's side.
void WriterSequential(benchmark::State& state) {
  BenchFolder folder;
  qv::async::Runtime runtime;
  auto db = qv::db::open_database(folder.path() / "agent.db", runtime);
  if (!db) {
    state.SkipWithError(db.error().message().c_str());
    return;
  }
  qv::async::TaskHandle created = runtime.spawn([](qv::db::Database handle) -> boost::asio::awaitable<void> {
    static_cast<void>(co_await handle.write([](qv::db::Connection& c) { return c.execute(kCreate); }));
  }(*db));
  created.wait();
  const Row row;
  std::int64_t base = 0;
  for (auto _ : state) {
    std::atomic<std::int64_t> next{base};
    const std::int64_t end = base + kSequentialRows;
    qv::async::TaskHandle task = runtime.spawn(pump(*db, next, end, row));
    task.wait();
    base = end;
  }
  state.SetItemsProcessed(state.iterations() * kSequentialRows);
  db->close();
}

// The same rows as the writer's, inserted by one prepared statement on one thread, committed
// every `rows_per_transaction` rows.
void raw_inserts(benchmark::State& state, std::int64_t rows_per_transaction) {
  BenchFolder folder;
  std::filesystem::create_directories(folder.path());
  auto connection = qv::db::Connection::open(folder.path() / "raw.db", qv::db::OpenMode::ReadWriteCreate);
  if (!connection ||
      !connection->execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON")) {
    state.SkipWithError("raw connection");
    return;
  }
  if (!connection->execute_script(kCreate)) {
    state.SkipWithError("create table");
    return;
  }
  auto statement = connection->prepare(kInsert);
  if (!statement) {
    state.SkipWithError("prepare");
    return;
  }
  const Row row;
  std::int64_t base = 0;
  for (auto _ : state) {
    for (std::int64_t from = base; from < base + kRowsPerIteration; from += rows_per_transaction) {
      auto transaction = qv::db::Transaction::begin(*connection, qv::db::TransactionKind::Immediate);
      if (!transaction) {
        state.SkipWithError("begin");
        return;
      }
      for (std::int64_t seq = from; seq < std::min(from + rows_per_transaction, base + kRowsPerIteration); ++seq) {
        statement->reset();
        if (!statement->bind_all(row.live_id, seq, "comment", row.ts, row.viewer_id, row.comment) || !statement->run()) {
          state.SkipWithError("insert");
          return;
        }
      }
      if (!transaction->commit()) {
        state.SkipWithError("commit");
        return;
      }
    }
    base += kRowsPerIteration;
  }
  state.SetItemsProcessed(state.iterations() * kRowsPerIteration);
}

void RawOneTransaction(benchmark::State& state) { raw_inserts(state, kRowsPerIteration); }

void RawTransactions256(benchmark::State& state) { raw_inserts(state, kRawGroupRows); }

// What a job costs without the queue: the same per-row transaction (BEGIN IMMEDIATE, prepare,
// insert, COMMIT) on one thread.
void RawTransactionPerRow(benchmark::State& state) {
  BenchFolder folder;
  std::filesystem::create_directories(folder.path());
  auto connection = qv::db::Connection::open(folder.path() / "raw.db", qv::db::OpenMode::ReadWriteCreate);
  if (!connection ||
      !connection->execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON") ||
      !connection->execute_script(kCreate)) {
    state.SkipWithError("raw connection");
    return;
  }
  const Row row;
  std::int64_t seq = 0;
  for (auto _ : state) {
    auto transaction = qv::db::Transaction::begin(*connection, qv::db::TransactionKind::Immediate);
    if (!transaction ||
        !connection->execute(kInsert, row.live_id, seq++, "comment", row.ts, row.viewer_id, row.comment) ||
        !transaction->commit()) {
      state.SkipWithError("insert");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(WriterJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(WriterDetachedBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(WriterSequential)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawTransactions256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawTransactionPerRow)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void print_writer_figures(const qv::bench::FiguresReporter& reporter) {
  const auto rate = [&reporter](const char* name) {
    return reporter.figure(std::string(name) + "/min_time:2.000/real_time", "items_per_second");
  };
  const auto writer = rate("WriterJobs");
  const auto burst = rate("WriterDetachedBurst");
  const auto sequential = rate("WriterSequential");
  const auto raw_one = rate("RawOneTransaction");
  const auto raw_256 = rate("RawTransactions256");
  const auto raw_per_row = rate("RawTransactionPerRow");
  std::printf("\nwriter against raw sqlite3, medians of interleaved runs in this process:\n");
  qv::bench::print_figure("writer, 2048 awaiting tasks", writer, "jobs/s");
  qv::bench::print_figure("writer, detached burst", burst, "jobs/s");
  qv::bench::print_figure("writer, one task awaiting one job at a time", sequential, "jobs/s");
  qv::bench::print_figure("raw, one transaction", raw_one, "rows/s");
  qv::bench::print_figure("raw, 256-row transactions", raw_256, "rows/s");
  qv::bench::print_figure("raw, one transaction per row", raw_per_row, "rows/s");
  qv::bench::print_ratio("2048 awaiting tasks / raw 256-row transactions", writer, raw_256, ">= 0.5");
  qv::bench::print_ratio("detached burst / raw 256-row transactions", burst, raw_256, "as high as it goes");
  qv::bench::print_ratio("2048 awaiting tasks / raw one transaction", writer, raw_one, "for reference");
  qv::bench::print_ratio("2048 awaiting tasks / raw one transaction per row", writer, raw_per_row, "for reference");
}

}  // namespace

int main(int argc, char** argv) {
  qv::db::keep_freed_memory();  // as the agent does at start-up
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter);
  print_writer_figures(reporter);
  return 0;
}
