// bench/roblox/roblox_uplink_bench.cpp - the Roblox uplink on a real agent.db and loopback HTTP.
//
// Queue/N: 20,000 live events pushed one after another, each push awaited as the bridge's pump
// does, with N games paired and the live not yet confirmed (nothing is sent). Reports events per
// second until the last insert is committed. Goals: 5,000 with 5 games, 2,000 with 20.
// Drain: 20,000 events queued for each of 5 games, then the live is confirmed and the workers
// post them to a loopback stand-in answering 200. Reports game-events per second accepted.
// Steady: a live at 1,000 events per second for 10 s with 5 games confirmed; the stand-in notes
// when it received each event. Reports the p50/p99/max of queued-to-accepted and the largest
// outbox seen. Goals: p99 under 250 ms, and the queue bounded (it ends empty).
// BuildBatch: `build_batch` over 100 queued rows of 64 KiB on the writer's connection.
// The goals are printed as goal lines for the closing table of scripts/bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"
#include "qv/db/allocator.hpp"
#include "qv/db/open.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/roblox_uplink/batch.hpp"
#include "qv/roblox_uplink/database_store.hpp"
#include "qv/roblox_uplink/outbox.hpp"
#include "qv/roblox_uplink/store.hpp"
#include "qv/roblox_uplink/token_source.hpp"
#include "qv/roblox_uplink/transport.hpp"
#include "qv/roblox_uplink/uplink.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/text/ids.hpp"

namespace {

namespace uplink = qv::roblox_uplink;
using Clock = std::chrono::steady_clock;

// The pushed events, the live set on the uplink, its confirmation and the batch rows all use this
// one id, so they refer to the same live.
const std::string kLive = "0190a000-0000-7000-8000-000000000001";

std::string game_id(int n) {
  char text[40];
  // 24 characters of prefix and 12 padded digits make 36, which fits the 40-byte buffer with its
  // terminator. Game 3 ends in 000000000003.
  std::snprintf(text, sizeof text, "0190b000-0000-7000-8000-%012d", n);
  return text;
}

// Capture's ids: "tt:" and the live service's message id, which grows with time.
std::string event_id(std::size_t n) { return "tt:" + std::to_string(7'450'000'000'000'000'000ULL + n); }

// Only the id changes with `n`, so events are equal in size and `event_id(n)` is enough to find
// one again at the receiving end. `game_id` is null because one event goes to every paired game.
qv::json::Value event(std::size_t n) {
  return qv::json::Value{{"v", 1},
                         {"id", event_id(n)},
                         {"type", "gift"},
                         {"ts", "2026-01-01T00:00:00.000Z"},
                         {"live_id", kLive},
                         {"game_id", nullptr},
                         {"room_id", "7300000000000000000"},
                         {"test", false},
                         {"user", {{"user_id", "6800000000000000001"}, {"unique_id", "fan_01"}, {"nickname", "Fan"}}},
                         {"gift", {{"gift_id", "5655"}, {"name", "Rose"}, {"count", 1}, {"diamonds_unit", 1}}}};
}

// Both calls finish at once with a fixed token, so no sign-in traffic or token refresh enters the
// figures.
class StaticTokens final : public uplink::TokenSource {
 public:
  boost::asio::awaitable<std::expected<std::string, uplink::UplinkError>> access_token() override { co_return "token"; }
  boost::asio::awaitable<std::expected<std::string, uplink::UplinkError>> refresh() override { co_return "token"; }
};

// Counts the events the stand-in accepted and notes when it received each one.
class Acceptance {
 public:
  qv::testing::ComputedReply accept(const qv::testing::RecordedRequest& request) {
    const auto body = qv::json::Value::parse(request.body);
    // One time serves the whole batch. It is taken after parsing but before the lock, so waiting
    // for the mutex doesn't count as latency.
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    for (const auto& item : body["events"]) {
      // The game is part of the key because the same event id arrives once for each game. A
      // repeated post of the same pair replaces the earlier time.
      received_[body["game_id"].get<std::string>() + "/" + item["id"].get<std::string>()] = now;
    }
    accepted_ += body["events"].size();
    changed_.notify_all();
    // The answer always reports an empty mailbox, whatever was posted.
    return {200, R"({"mailbox":{"pending_events":0,"pending_bytes":0,"ack":"1-1"}})"};
  }

  void wait_for(std::size_t total) {
    std::unique_lock lock(mutex_);
    // The total counts from the construction of the Bench, not from this call, so a total already
    // reached returns at once. There is no time limit: if fewer events are accepted, the call
    // keeps waiting.
    changed_.wait(lock, [&] { return accepted_ >= total; });
  }

  std::optional<Clock::time_point> received(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = received_.find(key);
    if (found == received_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::mutex mutex_;  // the stand-in's thread adds, the bench reads
  std::condition_variable changed_;
  std::size_t accepted_ = 0;
  std::map<std::string, Clock::time_point> received_;
};

class Bench {
 public:
  explicit Bench(int games) : games_(games) {
    std::filesystem::create_directories(folder_);
    auto opened = qv::db::open_database(folder_ / "agent.db", runtime_);
    if (!opened) throw std::runtime_error(opened.error().message());
    database_.emplace(std::move(*opened));
    // The outbox tables have to exist before the store and uplink start working on the database.
    auto schema = qv::async::block_on(runtime_, uplink::create_outbox_schema(*database_));
    if (!schema) throw std::runtime_error(schema.error());
    // The handler captures `this`, so a Bench can't be moved once built.
    cloud_.on("POST", "/v1/agent/roblox/events").reply_with([this](const auto& request) {
      return acceptance_.accept(request);
    });
    auto transport = uplink::make_http_transport({.api_base = cloud_.base_url(), .user_agent = "Quorvane-Agent/bench"},
                                                 runtime_);
    if (!transport) throw std::runtime_error(transport.error().message());
    store_ = uplink::make_database_store(*database_);
    uplink_ = uplink::Uplink::create({*transport, store_,
                                      std::make_shared<StaticTokens>(), &clock_, uplink::spawn_on(runtime_)});
    std::vector<uplink::SessionPair> pairs;
    for (int n = 0; n < games_; ++n) pairs.push_back({game_id(n), "session-" + std::to_string(n)});
    qv::async::block_on(runtime_, uplink_->set_live(kLive));
    qv::async::block_on(runtime_, uplink_->apply_sessions(std::move(pairs), true));
  }
  // The order matters: the uplink is dropped, the runtime stopped and the database closed before
  // the folder is removed, so nothing is still using agent.db when its files go.
  ~Bench() {
    uplink_.reset();
    runtime_.stop();
    database_->close();
    std::filesystem::remove_all(folder_);
  }

  // Pushes events [first, first + count) one after another; answers the seconds taken.
  double push(std::size_t first, std::size_t count) {
    // The time covers building each event's JSON as well as pushing it. Rows may still be waiting
    // for their commit when this returns.
    const auto start = Clock::now();
    qv::async::block_on(runtime_, push_all(first, count));
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Pushes as `push` does and answers the seconds until every insert is committed.
  double push_committed(std::size_t first, std::size_t count) {
    const auto start = Clock::now();
    qv::async::block_on(runtime_, push_all(first, count));
    // An empty job is queued behind the inserts already handed to the store. This relies on the
    // store running its jobs in order: once the empty one has returned, those before it are done.
    auto settled = qv::async::block_on(runtime_, uplink::run_store_job<void>(*store_, [](qv::db::Connection&) {
      return std::expected<void, uplink::UplinkError>();
    }));
    if (!settled) throw std::runtime_error(settled.error().message());
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  void confirm() {
    // Confirmed first, woken second: a worker that woke before the confirmation would find a live
    // it may not send yet.
    uplink_->confirm_live(kLive);
    uplink_->wake_all();
  }

  std::int64_t queued() {
    // Each call opens its own read connection, so the sampler thread can count while the writer is
    // busy. It sees committed rows only.
    auto connection = qv::db::open_read_connection(database_->path());
    if (!connection) throw std::runtime_error(connection.error().message());
    auto statement = connection->prepare("SELECT COUNT(*) FROM roblox_outbox");
    // A failed step and a missing row both end in the throw. An empty outbox is neither, because
    // COUNT(*) still answers one row holding 0.
    if (!statement || !statement->step().value_or(false)) throw std::runtime_error("count");
    return statement->column_int64(0);
  }

  qv::async::Runtime& runtime() { return runtime_; }
  uplink::Uplink& uplink() { return *uplink_; }
  Acceptance& acceptance() { return acceptance_; }
  int games() const { return games_; }

 private:
  boost::asio::awaitable<void> push_all(std::size_t first, std::size_t count) {
    for (std::size_t n = first; n < first + count; ++n) {
      auto pushing = uplink_->push_event(event(n));
      // The awaitable can only be moved, so a named one needs `std::move` to be awaited. Awaiting
      // it here keeps pushes strictly one at a time, in rising id order.
      co_await std::move(pushing);
    }
  }

  int games_;
  // The random id keeps runs from sharing a folder. It is initialised ahead of the members below,
  // and the constructor body creates the folder before opening the database in it.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qv-roblox-bench-" + qv::text::random_uuid_v4().to_string());
  // Stands before the runtime so that it outlives it and captures log lines until the runtime is
  // gone.
  qv::log::ScopedCapture quiet_;
  qv::async::Runtime runtime_;
  qv::async::SystemClock clock_;
  qv::testing::FakeCloud cloud_;
  Acceptance acceptance_;
  std::optional<qv::db::Database> database_;
  std::shared_ptr<uplink::UplinkStore> store_;
  std::shared_ptr<uplink::Uplink> uplink_;
};

// Takes a copy, so sorting leaves the caller's order alone. The rank is rounded down: for 50,000
// values, 0.99 × 49,999 = 49,499.01 picks index 49,499, and a fraction of 1.0 picks the largest
// value. An empty list gives 0.
std::int64_t percentile(std::vector<std::int64_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void Queue(benchmark::State& state) {
  constexpr std::size_t kEvents = 20'000;
  Bench bench(static_cast<int>(state.range(0)));
  double seconds = 0;
  // Works for one iteration only, as registered below: a second would push the same event ids
  // again.
  for (auto _ : state) seconds = bench.push_committed(0, kEvents);
  state.counters["events_per_s"] = static_cast<double>(kEvents) / seconds;
  // Counts rows, not events: with 5 games, 20,000 events kept for each would show 100,000.
  state.counters["rows"] = static_cast<double>(bench.queued());
}

void Drain(benchmark::State& state) {
  constexpr std::size_t kEvents = 20'000;
  Bench bench(5);
  // Filling the outbox happens before the timed loop, so only the sending is measured.
  bench.push(0, kEvents);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bench.confirm();
    // Waits for 20,000 × 5 = 100,000 accepted game-events. A second iteration would find that
    // total already reached and time nothing, hence the single one.
    bench.acceptance().wait_for(kEvents * 5);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["game_events_per_s"] = static_cast<double>(kEvents * 5) / seconds;
}

void Steady(benchmark::State& state) {
  constexpr std::size_t kEvents = 10'000;
  constexpr auto kPeriod = std::chrono::microseconds(1000);
  Bench bench(5);
  // Confirmed before the first push, so events can leave as they come and the latency holds no
  // wait for a confirmation.
  bench.confirm();
  std::vector<Clock::time_point> pushed(kEvents);
  std::atomic<std::int64_t> largest_queue{0};
  std::atomic<bool> done{false};
  // Samples the outbox every 100 ms, so a shorter burst between two samples can go unseen. Only
  // this thread writes `largest_queue`, which is why a separate load and store are enough.
  std::thread sampler([&] {
    while (!done) {
      largest_queue = std::max(largest_queue.load(), bench.queued());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (auto _ : state) {
    const auto start = Clock::now();
    for (std::size_t n = 0; n < kEvents; ++n) {
      // Each wake-up is computed from the start, so delays don't add up: event 2,500 is due at 2.5
      // s. After a slow push the next sleeps return at once until the pace is caught up.
      std::this_thread::sleep_until(start + kPeriod * n);  // the live's pace
      // Stamped before the push, so the latency includes the outbox insert as well as the post.
      pushed[n] = Clock::now();
      bench.push(n, 1);
    }
    bench.acceptance().wait_for(kEvents * 5);
  }
  done = true;
  // The join has to come before `bench` goes out of scope, since the sampler calls into it. It can
  // take about one sampling pause.
  sampler.join();
  std::vector<std::int64_t> latency_us;
  for (std::size_t n = 0; n < kEvents; ++n) {
    for (int g = 0; g < bench.games(); ++g) {
      // The key must be put together just as `Acceptance::accept` does it. With 10,000 events and
      // 5 games this gives 50,000 samples, both ends read from the same steady clock.
      const auto received = bench.acceptance().received(game_id(g) + "/" + event_id(n));
      if (!received) throw std::runtime_error("an event never arrived");
      latency_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(*received - pushed[n]).count());
    }
  }
  // Samples are in whole microseconds, and the division keeps the fraction: 12,345 becomes 12.345
  // ms.
  state.counters["p50_ms"] = static_cast<double>(percentile(latency_us, 0.50)) / 1000.0;
  state.counters["p99_ms"] = static_cast<double>(percentile(latency_us, 0.99)) / 1000.0;
  state.counters["max_ms"] = static_cast<double>(percentile(latency_us, 1.0)) / 1000.0;
  state.counters["largest_queue"] = static_cast<double>(largest_queue.load());
  state.counters["left"] = static_cast<double>(bench.queued());
}

void BuildBatch(benchmark::State& state) {
  // The database lives in memory, so no disk access enters the batch figures.
  auto connection = qv::db::Connection::open(":memory:", qv::db::OpenMode::ReadWriteCreate);
  if (!connection || !uplink::create_outbox_schema(*connection)) throw std::runtime_error("schema");
  std::vector<uplink::OutboxRow> rows;
  for (int n = 0; n < 100; ++n) {
    std::string text = "{\"id\":\"" + event_id(n) + "\",\"pad\":\"";
    // Pads each event to exactly the size limit, leaving 2 bytes for the closing quote and brace.
    // The opening takes 38 bytes, so a limit of 65,536 needs 65,496 filler characters.
    text.append(uplink::kEventMaxBytes - text.size() - 2, 'x');
    text += "\"}";
    rows.push_back({0, game_id(0), kLive, event_id(n), std::move(text), 1});
  }
  if (!uplink::insert_outbox_rows(*connection, rows)) throw std::runtime_error("insert");
  std::size_t bytes = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    // Asks for the same game and live that the rows carry. The `events` counter then shows how
    // many of the 100 rows one batch took.
    auto batch = uplink::build_batch(*connection, game_id(0), kLive);
    if (!batch) throw std::runtime_error(batch.error().message());
    bytes = batch->body.size();
    events = batch->event_ids.size();
    benchmark::DoNotOptimize(batch->body.data());
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
  state.counters["events"] = static_cast<double>(events);
  // Multiplies the last batch's size by the iteration count, which is exact as long as every
  // iteration builds the same batch.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

}  // namespace

// Real time is used because much of the work runs on other threads, which the calling thread's CPU
// time would miss. `Iterations(1)` and `UseRealTime` also become part of the reported name that
// `main` looks up, so change them together with the suffix there.
BENCHMARK(Queue)->Arg(1)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Drain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Steady)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildBatch)->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) {
  // Comes before any benchmark opens a database.
  qv::db::keep_freed_memory();  // as the agent does at start-up
  qv::bench::FiguresReporter reporter;
  // One run each: the load figures take seconds apiece and are not compared with one another.
  qv::bench::run_with_figures(argc, argv, reporter, 1);
  const auto figure = [&](const char* name, const char* counter) {
    // Rebuilds the name the library gives a run, such as "Queue/5/iterations:1/real_time".
    // BuildBatch is registered without these settings, so it can't be looked up this way.
    return reporter.figure(std::string(name) + "/iterations:1/real_time", counter);
  };
  qv::bench::print_at_least("roblox outbox queueing with 5 games", figure("Queue/5", "events_per_s"), "events/s", 0,
                            5000);
  qv::bench::print_at_least("roblox outbox queueing with 20 games", figure("Queue/20", "events_per_s"), "events/s", 0,
                            2000);
  qv::bench::print_at_most("roblox queued-to-accepted p99, 1,000 events/s, 5 games", figure("Steady", "p99_ms"), "ms", 1,
                           250);
  qv::bench::print_at_most("roblox outbox left after the steady live", figure("Steady", "left"), "rows", 0, 0);
  // The goal lines' outcome isn't read here, so the exit code doesn't tell whether a goal was met.
  return 0;
}
