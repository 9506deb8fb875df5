// bench/ingest/recorder_bench.cpp - the running recorder under a flood, and the upload-queue status.
//
// RecorderFlood: 200,000 capture messages (a live start, then 40 % gift frames in streaks of five,
// 30 % comments, 20 % likes, 10 % joins, from 2,000 viewers) published on a real capture bus as
// fast as it takes them; the recorder's own loop (`record_next_group`: bus, grouping, writer job,
// a real SQLite file) records them. Reports events per second from the first publish to the last
// committed group, the number of groups, their mean and largest size, and the p50/p99 time of a
// group's writer job (queued to committed). Its floor, taken in the same run: every row the
// recorder left in the file (all its tables), inserted into a fresh file of the same schema by one
// prepared statement per table in 256-row transactions; `raw_events_per_s` is the events divided
// by that time. Goals: at least 0.5 of the floor, and at least 20,000 events per second.
// StatusQuery: `read_sync_status` over 10,000 batches of the user (pending, rejected, confirmed)
// and their rows, on a read-only connection as the notifier runs it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <expected>
#include <stdexcept>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ingest/repositories/sync_status_repo.hpp"
#include "ingest/services/recorder_task.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/db/allocator.hpp"
#include "qv/db/open.hpp"
#include "qv/db/transaction.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/text/ids.hpp"
#include "qv/text/time_format.hpp"
#include "qv/bench/percentile.hpp"

namespace {

namespace ingest = qv::app::ingest;
namespace capture = qv::tiktok_capture;
using qv::tiktok_decoder::EventKind;
using qv::tiktok_decoder::LiveEvent;

// The live start comes on top of these, so a flood is 200,001 messages in all.
constexpr std::size_t kEvents = 200'000;
constexpr int kViewers = 2000;
constexpr std::int64_t kStartMs = 1'765'965'600'000;  // 2025-12-17T10:00:00Z
constexpr const char* kUser = "user-1";
constexpr int kRawGroupRows = 256;

// A session that stays signed in as `kUser` and has no token to give: both token calls finish at
// once with an empty optional.
class SignedIn final : public ingest::SessionPort {
 public:
  // The constructor calls `state()` before `sender_` exists. That works because `state()` builds
  // its answer from constants alone; reading a member there would break it. Only the sending half
  // of the watch is kept, and later receivers come from `subscribe()`.
  SignedIn() : sender_(qv::async::watch<qv::app::auth::SessionState>(state()).first) {}
  qv::app::auth::SessionState state() const override {
    return qv::app::auth::SessionState::logged_in({kUser, "a@b.co", {"streamer"}, false, kStartMs, true});
  }
  qv::async::WatchReceiver<qv::app::auth::SessionState> subscribe() const override { return sender_.subscribe(); }
  boost::asio::awaitable<std::optional<std::string>> access_token() override { co_return std::nullopt; }
  boost::asio::awaitable<std::optional<std::string>> refresh() override { co_return std::nullopt; }

 private:
  qv::async::WatchSender<qv::app::auth::SessionState> sender_;
};

// Swallows UI events, so the problem center can be built without a user interface.
class NoEvents final : public qv::app::platform::UiEventSink {
 public:
  void emit(std::string_view, const qv::json::Value&) override {}
};

std::vector<capture::CaptureEvent> flood(const qv::text::Uuid& live_id) {
  std::vector<capture::CaptureEvent> out;
  out.reserve(kEvents + 1);
  // The start goes first and carries the same `live_id` as the events after it, which ties them to
  // one live.
  out.emplace_back(capture::LiveStarted{{"7360000000000000001", "rosa.live", live_id, kStartMs, false}});
  for (std::size_t n = 0; n < kEvents; ++n) {
    const std::int64_t t_ms = kStartMs + static_cast<std::int64_t>(n) * 5;  // 1,000 s of live
    const std::size_t slot = n % 10;
    // Within 50 messages the four gift slots each run one streak. Slot 0 sends n = 0, 10, 20, 30
    // and 40 as streak 0, while n = 50 opens streak 10. The viewer is derived from the streak
    // number for gifts, so one sender keeps the whole streak, and from `n` for the rest.
    const std::size_t streak = n / 50 * 10 + slot;  // five frames of one viewer, 10 messages apart
    const std::string viewer = std::to_string(1000 + (slot < 4 ? streak : n) % kViewers);
    LiveEvent event;
    event.id = "tt:" + std::to_string(n);
    event.ts = qv::text::format_utc_millis(t_ms);
    event.live_id = live_id;
    event.room_id = "7360000000000000001";
    event.user = qv::tiktok_decoder::LiveUser{viewer, "fan_" + viewer, "Fan " + viewer,
                                               "https://p16-sign.tiktokcdn.com/" + viewer + ".webp", {}};
    if (slot < 4) {
      // Counts 1 to 5 over the tens: n = 0 gives 1, n = 40 gives 5 and marks the end of the
      // streak, and n = 50 starts again at 1. It must keep step with the division by 50 that forms
      // `streak`.
      const std::uint32_t frame = static_cast<std::uint32_t>(n / 10 % 5) + 1;
      qv::tiktok_decoder::LiveGift gift;
      gift.gift_id = "5655";
      gift.name = "Rose";
      gift.image_url = "https://api.quorvane.example/v1/media/gifts/5655.png";
      gift.count = 1;
      gift.diamonds_unit = 1;
      gift.diamonds_total = 1;
      gift.streakable = true;
      gift.streak = qv::tiktok_decoder::LiveStreak{std::to_string(streak), frame, frame == 5};
      event.type = EventKind::Gift;
      event.gift = std::move(gift);
    } else if (slot < 7) {
      event.type = EventKind::Comment;
      event.comment = "comentario número " + std::to_string(n);
    } else if (slot < 9) {
      event.type = EventKind::Like;
      event.like = qv::tiktok_decoder::LiveLike{3, n};
    } else {
      // A join needs no more than the user, which is already set for every event.
      event.type = EventKind::Join;
    }
    out.emplace_back(std::move(event));
  }
  return out;
}

// Runs the real recorder service on a temporary database. `flood_once` fills the file through the
// recorder, and `raw_copy_seconds` then reads that file back to time the same rows without it;
// `fill_queue` and `status` serve the status benchmark alone. Failures are thrown as exceptions.
class Bench {
 public:
  Bench() {
    std::filesystem::create_directories(folder_);
    auto opened = qv::db::open_database(folder_ / "agent.db", runtime_);
    if (!opened) throw std::runtime_error(opened.error().message());
    database_.emplace(std::move(*opened));
    // The sink drops its events and the clock stands still at the start of the live, so the
    // problem center takes no part in the timing beyond its own calls.
    auto problems = std::make_shared<qv::app::problems::ProblemCenter>(std::make_shared<NoEvents>(),
                                                                       [] { return kStartMs; });
    // The service keeps a plain pointer to `clock_`, so the clock must outlive it. The last
    // argument takes a coroutine and drops it unstarted: background work the service hands over
    // this way does not run, and does not add to the measured load.
    service_ = std::make_shared<ingest::IngestService>(ingest::IngestService{
        ingest::IngestHandle{*database_, std::make_shared<SignedIn>(), &clock_,
                             std::make_shared<ingest::IngestSignals>()},
        capture::CaptureBus(), [] { return 0.0; }, nullptr, problems,
        std::make_shared<qv::ingest_core::UuidV7Source>(), std::make_shared<qv::ingest_store::GameSessionTable>(),
        "0.1.44153", "https://api.quorvane.example", [](boost::asio::awaitable<void>, std::string_view) {}});
  }
  ~Bench() {
    // The service holds a database handle of its own, so both are let go before the folder is
    // removed.
    database_.reset();
    service_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  struct Run {
    double seconds = 0;
    std::vector<ingest::GroupReport> groups;
  };

  // Publishes everything from one task while the recorder loop runs on another.
  Run flood_once(const std::vector<capture::CaptureEvent>& events) {
    // The subscription is taken before the publisher is spawned, so the receiver is in place for
    // the first message. `record_all` counts on receiving the full number.
    auto receiver = qv::async::block_on(runtime_, service_->bus.subscribe());
    Run run;
    const std::int64_t started = clock_.mono_ms();
    // The task reads `events` by reference, and `publisher.wait()` below keeps this call from
    // returning while it still does. The bus is passed by value into the coroutine's frame.
    qv::async::TaskHandle publisher = runtime_.spawn(
        [](capture::CaptureBus bus, const std::vector<capture::CaptureEvent>& all) -> boost::asio::awaitable<void> {
          for (const capture::CaptureEvent& event : all) co_await bus.publish(event);
        }(service_->bus, events));
    // Returns when the groups add up to the number of messages, or when the recorder gives no
    // further group. The time is taken after this and after the publisher has ended.
    qv::async::block_on(runtime_, record_all(events.size(), receiver, run.groups));
    publisher.wait();
    run.seconds = static_cast<double>(clock_.mono_ms() - started) / 1000.0;
    return run;
  }

  // `count` batches of the user, every tenth rejected and every third confirmed, the rest pending,
  // each holding five rows of a live of the user.
  void fill_queue(int count) {
    // The live, its batches and their rows go in as one write job, in that order, because the
    // batches name the live and the rows name both.
    auto done = qv::async::block_on(runtime_, database_->write([count](qv::db::Connection& c)
                                                                     -> std::expected<void, qv::db::Error> {
      if (auto live = c.execute("INSERT INTO ingest_lives (live_id, user_id, room_id, unique_id, observer, started_at) "
                                "VALUES ('live-1', ?1, '1', 'rosa', 0, '2025-12-17T10:00:00.000Z')",
                                std::string(kUser));
          !live) {
        return std::unexpected(live.error());
      }
      // Rejection is tested first, so batch 30 is rejected although 3 divides it too. For 10,000
      // batches this gives 1,000 rejected, 3,000 confirmed and 6,000 pending. The two confirmation
      // columns repeat the same test, so they stay NULL unless the status is confirmed; change the
      // conditions together.
      auto batches = c.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
          "INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, "
          "raw_bytes, rows, attempts, next_attempt_at_ms, last_attempt_at_ms, confirmed_at_ms, server_status) "
          "SELECT printf('b-%06d', i), 'live-1', ?2, printf('2025-12-17T%02d:%02d:%02d.000Z', i / 3600 % 24, "
          "i / 60 % 60, i % 60), 0, CASE WHEN i % 10 = 0 THEN 'rejected' WHEN i % 3 = 0 THEN 'confirmed' "
          "ELSE 'pending' END, X'1F8B', 2, 10, 5, i % 4, 1765965600000 + i, 1765965600000 + i, "
          "CASE WHEN i % 10 <> 0 AND i % 3 = 0 THEN 1765965600000 + i END, "
          "CASE WHEN i % 10 <> 0 AND i % 3 = 0 THEN 'queued' END FROM n",
          count, std::string(kUser));
      if (!batches) return std::unexpected(batches.error());
      // Integer division puts five rows in a batch: rows 1 to 5 give (i + 4) / 5 = 1 and row 6
      // gives 2. The `b-%06d` form must match the ids made above. With 10,000 batches this makes
      // 50,000 rows, 30,000 of them in pending batches.
      auto rows = c.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
          "INSERT INTO ingest_rows (live_id, seq, kind, ts, viewer_id, comment_text, batch_id) "
          "SELECT 'live-1', i, 'comment', '2025-12-17T10:00:00.000Z', '1', 'x', printf('b-%06d', (i + 4) / 5) FROM n",
          count * 5);
      if (!rows) return std::unexpected(rows.error());
      return {};
    }));
    if (!done) throw std::runtime_error(done.error().message());
  }

  // Seconds to insert every row of the recorder's file, table by table, into a fresh file of the
  // same schema: one prepared statement per table, a commit every kRawGroupRows rows.
  double raw_copy_seconds() {
    auto source = qv::db::open_read_connection(database_->path());
    if (!source) throw std::runtime_error(source.error().message());
    // Every row is read into memory and the schema is made before the clock starts, so the
    // measured time holds preparing, binding, inserting and committing, but no reading.
    std::vector<Table> tables = read_tables(*source);
    auto target = qv::db::Connection::open(folder_ / "raw.db", qv::db::OpenMode::ReadWriteCreate);
    if (!target || !target->execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous = NORMAL")) {
      throw std::runtime_error("raw connection");
    }
    // Indexes are created before the rows go in, so the plain inserts pay for keeping them up to
    // date as well.
    for (const std::string& ddl : schema(*source)) {
      if (auto made = target->execute_script(ddl); !made) throw std::runtime_error(made.error().message());
    }
    const std::int64_t started = clock_.mono_ms();
    // The count and the open transaction carry over from one table to the next, so small tables
    // share a transaction instead of each paying for a commit.
    int in_transaction = 0;
    std::optional<qv::db::Transaction> transaction;
    for (const Table& table : tables) {
      auto insert = target->prepare(table.insert_sql);
      if (!insert) throw std::runtime_error(insert.error().message());
      for (const std::vector<Value>& row : table.rows) {
        // A transaction starts only when a row is waiting for it, so none is opened after the last
        // row.
        if (!transaction) {
          auto begun = qv::db::Transaction::begin(*target, qv::db::TransactionKind::Immediate);
          if (!begun) throw std::runtime_error(begun.error().message());
          transaction.emplace(std::move(*begun));
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the values are bound.
        insert->reset();
        for (std::size_t column = 0; column < row.size(); ++column) {
          // The visit picks the `bind` overload for the type the value was read as. SQLite numbers
          // parameters from 1, hence the added one.
          auto bound = std::visit([&](const auto& value) { return insert->bind(static_cast<int>(column) + 1, value); },
                                  row[column]);
          if (!bound) throw std::runtime_error(bound.error().message());
        }
        if (auto ran = insert->run(); !ran) throw std::runtime_error(ran.error().message());
        // With 600 rows, commits come after rows 256 and 512, and the block after the loop commits
        // the remaining 88. Clearing the optional is what makes the next row begin a new
        // transaction.
        if (++in_transaction == kRawGroupRows) {
          if (auto committed = transaction->commit(); !committed) throw std::runtime_error(committed.error().message());
          transaction.reset();
          in_transaction = 0;
        }
      }
    }
    // Commits a last, partly filled transaction. When the number of rows is an exact multiple of
    // 256, none is open here.
    if (transaction) {
      if (auto committed = transaction->commit(); !committed) throw std::runtime_error(committed.error().message());
    }
    return static_cast<double>(clock_.mono_ms() - started) / 1000.0;
  }

  // The status as the notifier reads it, on a read-only connection of its own.
  ingest::SyncStatus status() {
    // Opened anew on every call, so the time StatusQuery reports includes opening the connection
    // as well as the query.
    auto connection = qv::db::open_read_connection(database_->path());
    if (!connection) throw std::runtime_error(connection.error().message());
    auto read = ingest::read_sync_status(*connection, kUser);
    if (!read) throw std::runtime_error(read.error().message());
    return std::move(*read);
  }

 private:
  using Value = std::variant<qv::db::Null, std::int64_t, double, std::string, qv::db::Blob>;
  struct Table {
    std::string insert_sql;
    std::vector<std::vector<Value>> rows;
    std::deque<std::vector<std::uint8_t>> blobs;  // the bytes the rows' blob values view
  };

  // Answers false only at the end of the rows and throws on an error, so a loop over it cannot
  // take a failed read for a finished one.
  static bool next_row(qv::db::Statement& statement) {
    auto row = statement.step();
    if (!row) throw std::runtime_error(row.error().message());
    return *row;
  }

  // The file's tables and indexes, in the order they were made.
  static std::vector<std::string> schema(qv::db::Connection& source) {
    // SQLite's own entries are left out: indexes it makes by itself have no SQL text, and names
    // beginning with `sqlite_` are reserved and cannot be created by hand. Row order puts a table
    // ahead of the indexes built on it.
    auto statement = source.prepare(
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    if (!statement) throw std::runtime_error(statement.error().message());
    std::vector<std::string> ddl;
    while (next_row(*statement)) ddl.push_back(statement->column_text(0));
    return ddl;
  }

  static std::vector<Table> read_tables(qv::db::Connection& source) {
    auto names = source.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    if (!names) throw std::runtime_error(names.error().message());
    std::vector<Table> tables;
    while (next_row(*names)) {
      const std::string name = names->column_text(0);
      auto rows = source.prepare("SELECT * FROM \"" + name + "\"");
      if (!rows) throw std::runtime_error(rows.error().message());
      Table table;
      std::string marks;
      // Builds the numbered parameters, for example `?1, ?2, ?3` for three columns. The insert
      // names no columns, so it relies on `SELECT *` giving the values in the table's own order,
      // and on the target having the same schema.
      for (int column = 0; column < rows->column_count(); ++column) {
        marks += (column == 0 ? "?" : ", ?") + std::to_string(column + 1);
      }
      table.insert_sql = "INSERT INTO \"" + name + "\" VALUES (" + marks + ")";
      while (next_row(*rows)) {
        std::vector<Value> row;
        for (int column = 0; column < rows->column_count(); ++column) {
          // The type is asked for each value, not once per column, because SQLite lets rows of one
          // column hold different types. NULL is kept as a value of its own, so the copy binds the
          // same kinds of values.
          switch (rows->column_type(column)) {
            case qv::db::ColumnType::Integer: row.emplace_back(rows->column_int64(column)); break;
            case qv::db::ColumnType::Float: row.emplace_back(rows->column_double(column)); break;
            case qv::db::ColumnType::Text: row.emplace_back(rows->column_text(column)); break;
            case qv::db::ColumnType::Blob:
              table.blobs.push_back(rows->column_blob(column));
              row.emplace_back(qv::db::Blob{table.blobs.back()});
              break;
            case qv::db::ColumnType::Null: row.emplace_back(qv::db::Null{}); break;
          }
        }
        table.rows.push_back(std::move(row));
      }
      // Tables without rows are dropped here, so the timed copy prepares no statement for them.
      if (!table.rows.empty()) tables.push_back(std::move(table));
    }
    return tables;
  }

  // `receiver` and `groups` are references into `flood_once`, which blocks until this coroutine
  // ends, so they outlive it.
  boost::asio::awaitable<void> record_all(std::size_t total, capture::CaptureBus::Receiver& receiver,
                                          std::vector<ingest::GroupReport>& groups) {
    const ingest::SealInputs inputs = ingest::SealInputs::of(*service_);
    std::size_t recorded = 0;
    // `total` counts messages, the live start included, and `signals` must count them the same
    // way: if the sum fell short, the loop would go on waiting for another group.
    while (recorded < total) {
      std::optional<ingest::GroupReport> group = co_await ingest::record_next_group(*service_, receiver, inputs);
      // An empty answer ends the loop even if fewer than `total` messages were recorded.
      if (!group) co_return;
      recorded += group->signals;
      groups.push_back(*group);
    }
  }

  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qv-recorder-bench-" + qv::text::random_uuid_v4().to_string());
  // Declared ahead of the runtime and the service, so it is set up before they start and is still
  // there while they are torn down.
  qv::log::ScopedCapture quiet_;
  qv::async::Runtime runtime_;
  qv::async::SystemClock clock_;
  std::optional<qv::db::Database> database_;
  std::shared_ptr<ingest::IngestService> service_;
};

void RecorderFlood(benchmark::State& state) {
  const std::vector<capture::CaptureEvent> events = flood(qv::text::random_uuid_v4());
  Bench bench;
  Bench::Run run;
  for (auto _ : state) run = bench.flood_once(events);
  // Must follow the flood, since it copies the rows the recorder has just written. It runs outside
  // the timed loop.
  const double raw_seconds = bench.raw_copy_seconds();
  std::vector<std::int64_t> write_ms;
  std::size_t largest = 0;
  for (const ingest::GroupReport& group : run.groups) {
    write_ms.push_back(group.write_ms);
    largest = std::max(largest, group.signals);
  }
  state.counters["events_per_s"] = static_cast<double>(events.size()) / run.seconds;
  state.counters["raw_events_per_s"] = static_cast<double>(events.size()) / raw_seconds;
  // The ratio of the two rates, in which the number of events cancels out: a raw copy of 2 s
  // against a recorder run of 4 s gives 0.5.
  state.counters["of_raw"] = raw_seconds / run.seconds;
  state.counters["groups"] = static_cast<double>(run.groups.size());
  state.counters["mean_group"] = static_cast<double>(events.size()) / static_cast<double>(run.groups.size());
  state.counters["max_group"] = static_cast<double>(largest);
  // `sorted_percentile` expects its input in rising order, and the groups arrive in the order they
  // were recorded.
  std::ranges::sort(write_ms);
  state.counters["p50_write_ms"] = static_cast<double>(qv::bench::sorted_percentile(write_ms, 0.50));
  state.counters["p99_write_ms"] = static_cast<double>(qv::bench::sorted_percentile(write_ms, 0.99));
}

void StatusQuery(benchmark::State& state) {
  Bench bench;
  // The queue is filled once, ahead of the loop. Reading the status does not change it, so every
  // iteration sees the same 10,000 batches.
  bench.fill_queue(10'000);
  ingest::SyncStatus status;
  for (auto _ : state) status = bench.status();
  state.counters["batches_listed"] = static_cast<double>(status.batches.size());
  state.counters["pending_events"] = static_cast<double>(status.pending_events);
}

}  // namespace

// One iteration, because a second would send the same live and events into a file that already
// holds them. These settings also become part of the benchmark's name, which `main` uses to find
// its figures.
BENCHMARK(RecorderFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// No iteration count is set, so the library repeats the query until its timing is steady enough.
BENCHMARK(StatusQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
  qv::db::keep_freed_memory();  // as the agent does at start-up
  qv::bench::FiguresReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto flood = [&reporter](const char* counter) {
    // The text must equal the name the library builds from the registration: `iterations:1` comes
    // from `Iterations(1)` and `real_time` from `UseRealTime()`. Changing either there means
    // changing it here.
    return reporter.figure("RecorderFlood/iterations:1/real_time", counter);
  };
  const std::optional<double> raw = flood("raw_events_per_s");
  std::printf("\n");
  // The goals are only printed beside the figures: the program returns 0 whether or not they are
  // met.
  qv::bench::print_at_least("recorder / raw SQLite, 256-row transactions", flood("of_raw"), "", 2, 0.5,
                            qv::bench::figure_text(raw, "events/s"));
  qv::bench::print_at_least("recorder", flood("events_per_s"), "events/s", 0, 20'000);
  return 0;
}
