// bench/ingest/ingest_store_bench.cpp - events per second through the ingest store, and seal time.
//
// RecordEvents: 100,000 live events (40 % gift frames in streaks of five, 40 % comments, 20 %
// likes, from 2,000 viewers) recorded as the recorder does, in writer jobs of 64 events, each job
// one transaction on "sqlite-writer". SealFinal: the final seal of such a live (every row, minute
// and viewer read, one document written, split and compressed, every row stamped) in one job.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/async/runtime.hpp"
#include "qv/db/allocator.hpp"
#include "qv/db/open.hpp"
#include "qv/ingest_core/id_source.hpp"
#include "qv/ingest_store/conversions.hpp"
#include "qv/ingest_store/gifts.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/minutes.hpp"
#include "qv/ingest_store/rows.hpp"
#include "qv/ingest_store/seal.hpp"
#include "qv/ingest_store/viewers.hpp"
#include "qv/text/ids.hpp"

namespace {

namespace store = qv::ingest_store;

// Split into groups of 64, this makes 1,563 writer jobs: 1,562 full ones and a last one of 32
// events.
constexpr std::size_t kEvents = 100'000;
constexpr std::size_t kGroup = 64;
constexpr int kViewers = 2000;
constexpr std::string_view kCloud = "https://api.quorvane.example";
constexpr std::int64_t kStartMs = 1'714'593'600'000;  // 2024-05-01T20:00:00Z

enum class Kind { Gift, Comment, Like };

// `kind` decides which fields mean something: `gift` is filled only for a gift and `comment` only
// for a comment. A like leaves `user` empty too, so code that handles likes must not look up a
// viewer.
struct Event {
  Kind kind;
  std::int64_t t_ms;
  qv::tiktok_decoder::LiveUser user;
  qv::tiktok_decoder::LiveGift gift;
  std::string comment;
};

// A 100-minute live: about 17 events a second.
std::vector<Event> make_events() {
  std::vector<Event> events;
  events.reserve(kEvents);
  std::uint64_t streaks = 0;
  // 7919 shares no factor with 2,000, so 2,000 consecutive values of `n` reach every viewer once,
  // in scattered order: n = 1 gives viewer 1920 and n = 2 gives 1839. The 8,000 gift streaks
  // therefore fall evenly, four to each viewer.
  const auto user_of = [](std::size_t n) {
    const int viewer = static_cast<int>((n * 7919) % kViewers) + 1;
    return qv::tiktok_decoder::LiveUser{std::to_string(6'800'000'000'000'000'000ULL + viewer),
                                        "fan_" + std::to_string(viewer), "Fan " + std::to_string(viewer),
                                        "https://p16-sign.example/avatar/" + std::to_string(viewer) + ".webp", {}};
  };
  for (std::size_t i = 0; i < kEvents; ++i) {
    Event e{Kind::Like, kStartMs + static_cast<std::int64_t>(i) * 60, {}, {}, {}};
    const std::size_t slot = i % 10;
    if (slot < 4) {
      // Gift frames come in runs of five per streak and sender: totals 1, 2, 3, 4 and an ending 5.
      const std::size_t frame = (i / 10 * 4 + slot) % 5;
      // `frame` is the position among gift events only, modulo five, so a streak runs on across
      // blocks of ten: events 0 to 3 carry totals 1 to 4, and event 10 carries the ending 5. The
      // counter must move before `user_of(streaks)` and the streak id are computed, so that the
      // five frames of a streak share one sender and one id.
      if (frame == 0) ++streaks;
      e.kind = Kind::Gift;
      e.user = user_of(streaks);
      e.gift.gift_id = "5655";
      e.gift.name = "Rose";
      e.gift.image_url = "https://p16-webcast.example/gift/5655.png";
      e.gift.count = 1;
      e.gift.diamonds_unit = 1;
      e.gift.diamonds_total = 1;
      e.gift.streakable = true;
      e.gift.streak = qv::tiktok_decoder::LiveStreak{std::to_string(7'300'000'000'000ULL + streaks),
                                                     static_cast<std::uint32_t>(frame + 1), frame == 4};
    } else if (slot < 8) {
      e.kind = Kind::Comment;
      e.user = user_of(i);
      e.comment = "¡Hola a todos! comentario número " + std::to_string(i) + " del directo";
    }
    events.push_back(std::move(e));
  }
  return events;
}

// Owns one temporary database with one open live, and turns synchronous benchmark calls into
// writer jobs. The constructor opens the live, and the other methods work on that same `live_`, so
// a second `record_all` would add the same events to it again.
class Bench {
 public:
  // Runs `op` as one writer job and answers its value; any failure ends the benchmark.
  template <class Op>
  auto write(Op op) -> typename std::invoke_result_t<Op&, qv::db::Connection&>::value_type {
    using Result = std::invoke_result_t<Op&, qv::db::Connection&>;
    // The result comes back through this local, because the writer's own answer carries no value.
    // The job refers to `op` and `out` on this stack frame, so the function must not return before
    // `done.wait()`.
    std::optional<Result> out;
    auto job = [&op, &out](qv::db::Connection& c) -> std::expected<void, qv::db::Error> {
      out.emplace(op(c));
      // The operation may fail with an error type other than the database's. Its message is
      // carried over into a `qv::db::Error`, so the awaited write reports the failure and the
      // coroutine below aborts.
      if (!*out) return std::unexpected(qv::db::Error{qv::db::Code::Invalid, out->error().message()});
      return {};
    };
    // The lambda captures nothing and takes the database and the job as parameters. A coroutine
    // keeps its parameters in its own frame but reaches captures through the lambda object, and
    // this one is a temporary that ends with the statement.
    qv::async::TaskHandle done =
        runtime_.spawn([](qv::db::Database db, decltype(job) j) -> boost::asio::awaitable<void> {
          auto written = co_await db.write(std::move(j));
          if (!written) {
            std::fprintf(stderr, "write failed: %s\n", written.error().message().c_str());
            std::abort();
          }
        }(*db_, std::move(job)));
    done.wait();
    // Reached only when the write succeeded, since a failure has already aborted the process, so
    // both the optional and the expected inside it hold a value.
    if constexpr (!std::is_void_v<typename Result::value_type>) return std::move(out->value());
  }

  Bench() {
    std::filesystem::create_directories(folder_);
    auto opened = qv::db::open_database(folder_ / "agent.db", runtime_);
    if (!opened) {
      std::fprintf(stderr, "open failed: %s\n", opened.error().message().c_str());
      std::abort();
    }
    db_.emplace(std::move(*opened));
    write([this](qv::db::Connection& c) {
      return store::open_live(c,
                              store::NewLive{live_.id, "user-1", "7360000000000000001", "rosa.fan", false, kStartMs});
    });
  }
  ~Bench() {
    // Closing comes before the folder is removed, so the database is no longer in use when its
    // files go. The error code overload keeps a failed removal from throwing out of the
    // destructor.
    db_->close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // One recorder group: each event as the recorder maps it onto the store.
  void record(const std::vector<Event>& events, std::size_t from, std::size_t to) {
    write([&](qv::db::Connection& connection) -> std::expected<void, store::Error> {
      store::Recording c(connection);
      // The last event's time stands for the moment the group is recorded. This needs a group of
      // at least one event: with `to` at 0 the index would wrap around.
      const std::int64_t now = events[to - 1].t_ms;
      for (std::size_t i = from; i < to; ++i) {
        const Event& e = events[i];
        const std::string t = store::utc_text(e.t_ms);
        c.note_event_time(live_.text, t);
        // Likes only add 3 to their minute's count. They skip the viewer upsert below because
        // these events carry no user.
        if (e.kind == Kind::Like) {
          if (auto liked = store::bump_minute(c, live_.text, store::minute_text(e.t_ms), store::MinuteColumn::Likes, 3);
              !liked) {
            return liked;
          }
          continue;
        }
        // The viewer comes first, because both the gift and the comment calls take the record it
        // returns.
        auto viewer = store::upsert_viewer(c, live_.text, e.user, kCloud);
        if (!viewer) return std::unexpected(viewer.error());
        if (e.kind == Kind::Gift) {
          if (auto gift = store::record_gift(c, live_, sessions_, **viewer, e.gift, e.t_ms, now, kCloud); !gift) {
            return gift;
          }
          continue;
        }
        auto comment = store::record_comment(c, live_, sessions_, **viewer, e.t_ms, e.comment);
        if (!comment) return std::unexpected(comment.error());
      }
      // One flush ends the group, and its result is the result of the job. An error above returns
      // early and leaves the flush out.
      return c.flush();
    });
  }

  void record_all(const std::vector<Event>& events) {
    for (std::size_t from = 0; from < events.size(); from += kGroup) {
      record(events, from, std::min(events.size(), from + kGroup));
    }
  }

  std::vector<store::SealedBatch> seal_final(std::int64_t now_ms) {
    // Ending the live is a job of its own that must finish before the seal. Both jobs fall inside
    // the time SealFinal measures.
    write([&](qv::db::Connection& c) { return store::end_live(c, "user_stop", live_, now_ms); });
    return write([&](qv::db::Connection& c) {
      return store::seal_final(c, store::SealContext{"0.1.44153", ids_, sessions_, now_ms}, live_.id);
    });
  }

 private:
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qv-ingest-bench-" + qv::text::random_uuid_v4().to_string());
  // Declared before `db_`, so the runtime is built before the database opened on it and destroyed
  // after it.
  qv::async::Runtime runtime_;
  std::optional<qv::db::Database> db_;
  qv::ingest_core::UuidV7Source ids_;
  store::GameSessionTable sessions_;
  store::LiveKey live_{qv::text::random_uuid_v4()};
};

const std::vector<Event>& events() {
  // Built on the first call and shared by both benchmarks. They call this before their timed
  // loops, so making the events is not measured.
  static const std::vector<Event> all = make_events();
  return all;
}

// One iteration each (see BENCHMARK below): the live is recorded once per run.
void RecordEvents(benchmark::State& state) {
  const std::vector<Event>& all = events();
  Bench bench;
  for (auto _ : state) bench.record_all(all);
  state.counters["events_per_s"] = benchmark::Counter(
      static_cast<double>(all.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void SealFinal(benchmark::State& state) {
  const std::vector<Event>& all = events();
  Bench bench;
  // Recording happens ahead of the loop, so only ending and sealing the live are timed.
  bench.record_all(all);
  std::vector<store::SealedBatch> sealed;
  for (auto _ : state) sealed = bench.seal_final(all.back().t_ms + 1000);
  std::uint64_t gz_bytes = 0;
  for (const auto& batch : sealed) gz_bytes += batch.gz_bytes;
  state.counters["batches"] = static_cast<double>(sealed.size());
  state.counters["gz_bytes"] = static_cast<double>(gz_bytes);
}

}  // namespace

// A fixed single iteration, because repeating the loop would record into, or seal, a live that has
// already been through it.
BENCHMARK(RecordEvents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SealFinal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
  qv::db::keep_freed_memory();  // as the agent does at start-up
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
