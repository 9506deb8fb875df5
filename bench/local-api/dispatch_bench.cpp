// bench/local-api/dispatch_bench.cpp - microseconds per event through the game rule dispatcher.
//
// 1, 10, 50 and 100 connected games, each with 100 rules (every fourth a likes_every_n rule, the
// others gift, comment and follow rules), an in-memory engine-state store and configuration source;
// each event is a like (which moves every likes_every_n counter, so every game saves its memory)
// or a gift, alternating. The figures are per event for all games together; "p50_us" and "p99_us" are the latencies of single dispatches.
//
// BM_LikeStorm runs the same dispatcher over the agent's own rule memory in a real agent.db (a
// temporary folder): 10 games, like events paced at 1,000 per second for 5 seconds, each one
// moving every likes_every_n counter, so every game saves its memory on every event. It prints the
// saves and writer jobs per second, the p99 dispatch time and how many jobs the full queue dropped; the
// same storm over the in-memory store shows what the store itself adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "local_api/adapters/engine_state.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/db/allocator.hpp"
#include "qv/db/open.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

#include "quiet_log.hpp"

namespace {

namespace la = qv::local_api;
using Clock = std::chrono::steady_clock;

class MemoryConfigs final : public la::ConfigPort {
 public:
  explicit MemoryConfigs(qv::json::Value document)
      : document_(std::make_shared<const qv::json::Value>(std::move(document))) {}
  std::optional<la::CachedConfig> get(const qv::text::Uuid&) const override {
    return la::CachedConfig{1, "2024-05-01T00:00:00.000Z", document_};
  }
  boost::asio::awaitable<std::expected<void, std::string>> ensure(qv::text::Uuid, std::int64_t) override {
    co_return std::expected<void, std::string>{};
  }

 private:
  std::shared_ptr<const qv::json::Value> document_;
};

class MemoryStates final : public la::EngineStateStore {
 public:
  std::expected<la::EngineState, std::string> load(const qv::text::Uuid& game_id) override {
    std::lock_guard lock(mutex_);
    return states_[game_id];
  }
  std::expected<void, std::string> save(const qv::text::Uuid& game_id, const la::EngineState& state) override {
    std::lock_guard lock(mutex_);
    states_[game_id] = state;
    return {};
  }
  // The memory is edited where it is kept, as a store holding it does.
  la::EngineStateUpdate update(const qv::text::Uuid& game_id, la::EngineStateEdit& edit) override {
    std::lock_guard lock(mutex_);
    change_.clear();
    edit.apply(states_[game_id], change_);
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<qv::text::Uuid, la::EngineState> states_;
  la::EngineStateChange change_;
};

qv::json::Value rules_document() {
  qv::json::Value rules = qv::json::Value::array();
  for (int i = 0; i < 100; ++i) {
    qv::json::Value trigger;
    switch (i % 4) {
      case 0: trigger = {{"type", "likes_every_n"}, {"n", 10 + i}}; break;
      case 1: trigger = {{"type", "gift"}, {"gift_id", std::to_string(5000 + i)}, {"min_count", 1}, {"min_diamonds", 0}}; break;
      case 2: trigger = {{"type", "comment"}, {"match", "contains"}, {"text", "hola"}, {"case_sensitive", false}}; break;
      default: trigger = {{"type", "follow"}}; break;
    }
    std::string rule_id = "r";
    rule_id += std::to_string(i);
    rules.push_back({{"rule_id", rule_id},
                     {"name", "rule"},
                     {"enabled", true},
                     {"priority", i % 7},
                     {"cooldown_seconds", 0},
                     {"trigger", trigger},
                     {"actions", qv::json::Value::array({{{"action_key", "spawn"},
                                                          {"params", {{"who", "{{nickname}}"}, {"n", 1}}}}})}});
  }
  return {{"schema", "config/v1"}, {"game_id", "g"}, {"config_version", 1}, {"rules", rules}};
}

qv::json::Value event_tree(bool like) {
  qv::tiktok_decoder::LiveEvent event;
  event.id = "tt:1";
  event.live_id = *qv::text::Uuid::parse_canonical("0190a000-0000-7000-8000-00000000000a");
  event.ts = "2024-05-01T10:00:00.000Z";
  event.room_id = "7";
  qv::tiktok_decoder::LiveUser user;
  user.user_id = "1";
  user.unique_id = "ana";
  user.nickname = "Ana";
  event.user = user;
  if (like) {
    event.type = qv::tiktok_decoder::EventKind::Like;
    event.like = qv::tiktok_decoder::LiveLike{7, 100};
  } else {
    event.type = qv::tiktok_decoder::EventKind::Gift;
    qv::tiktok_decoder::LiveGift gift;
    gift.gift_id = "5001";
    gift.name = "Rose";
    gift.count = 1;
    gift.diamonds_unit = 1;
    gift.diamonds_total = 1;
    event.gift = gift;
  }
  return qv::json::to_sorted(event.to_json());
}

void BM_Dispatch(benchmark::State& state) {
  qv::bench::silence_log();
  la::Dispatcher dispatcher(std::make_shared<MemoryConfigs>(rules_document()), std::make_shared<MemoryStates>(),
                            std::make_shared<qv::async::SystemClock>());
  for (std::int64_t g = 0; g < state.range(0); ++g) {
    char id[64];
    std::snprintf(id, sizeof id, "0190b000-0000-7000-8000-%012lld", static_cast<long long>(g));
    dispatcher.game_feed_for(*qv::text::Uuid::parse_canonical(id), "game");
  }
  const qv::json::Value like = event_tree(true);
  const qv::json::Value gift = event_tree(false);
  std::vector<double> latencies;
  bool next_like = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto summary = dispatcher.dispatch(next_like ? like : gift);
    benchmark::DoNotOptimize(summary);
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    next_like = !next_like;
  }
  std::ranges::sort(latencies);
  const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}
// 1000 events: each game's feed keeps every copy, so more would only measure memory.
BENCHMARK(BM_Dispatch)->Arg(1)->Arg(10)->Arg(50)->Arg(100)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Counts what the full writer queue dropped; drops everything else.
class QueueFullCount final : public qv::log::Sink {
 public:
  void write(const qv::log::Record& record) override {
    if (record.key == "db.write_queue_full") ++dropped;
  }
  std::atomic<std::int64_t> dropped{0};
};

// Counts the saves that reach the store: one per game whose memory changed.
class CountingStore final : public la::EngineStateStore {
 public:
  explicit CountingStore(std::shared_ptr<la::EngineStateStore> inner) : inner_(std::move(inner)) {}
  std::expected<la::EngineState, std::string> load(const qv::text::Uuid& game_id) override {
    return inner_->load(game_id);
  }
  std::expected<void, std::string> save(const qv::text::Uuid& game_id, const la::EngineState& state) override {
    ++saves;
    return inner_->save(game_id, state);
  }
  la::EngineStateUpdate update(const qv::text::Uuid& game_id, la::EngineStateEdit& edit) override {
    Counted counted(edit, saves);
    return inner_->update(game_id, counted);
  }
  std::atomic<std::int64_t> saves{0};

 private:
  // An edit that counts the updates that changed something: those the store saves.
  class Counted final : public la::EngineStateEdit {
   public:
    Counted(la::EngineStateEdit& inner, std::atomic<std::int64_t>& saves) : inner_(inner), saves_(saves) {}
    void apply(la::EngineState& state, la::EngineStateChange& change) override {
      inner_.apply(state, change);
      if (!change.empty()) ++saves_;
    }

   private:
    la::EngineStateEdit& inner_;
    std::atomic<std::int64_t>& saves_;
  };

  std::shared_ptr<la::EngineStateStore> inner_;
};

constexpr int kStormGames = 10;
constexpr int kStormEvents = 5'000;
constexpr auto kStormPace = std::chrono::milliseconds(1);

void BM_LikeStorm(benchmark::State& state) {
  auto counter = std::make_shared<QueueFullCount>();
  qv::log::set_sink(counter);
  qv::testing::TempFolder folder("like-storm");
  qv::async::Runtime runtime;
  auto database = qv::db::open_database(folder.path() / "agent.db", runtime);
  if (!database) {
    state.SkipWithError(database.error().message().c_str());
    return;
  }
  if (!qv::async::block_on(runtime, qv::app::local_api::ensure_engine_schema(*database))) {
    state.SkipWithError("schema");
    return;
  }
  auto clock = std::make_shared<qv::async::SystemClock>();
  std::shared_ptr<la::EngineStateStore> inner;
  std::shared_ptr<qv::app::local_api::SqliteEngineStateStore> stored;
  if (state.range(0) == 1) {
    stored = std::make_shared<qv::app::local_api::SqliteEngineStateStore>(
        *database, [] { return std::optional<std::string>("0190c000-0000-7000-8000-0000000000aa"); }, clock);
    inner = stored;
  } else {
    inner = std::make_shared<MemoryStates>();
  }
  auto store = std::make_shared<CountingStore>(inner);
  la::Dispatcher dispatcher(std::make_shared<MemoryConfigs>(rules_document()), store, clock);
  for (int g = 0; g < kStormGames; ++g) {
    char id[64];
    std::snprintf(id, sizeof id, "0190b000-0000-7000-8000-%012d", g);
    dispatcher.game_feed_for(*qv::text::Uuid::parse_canonical(id), "game");
  }
  const qv::json::Value like = event_tree(true);
  std::vector<double> latencies;
  latencies.reserve(kStormEvents);
  const auto begin = Clock::now();
  auto next = begin;
  for (auto _ : state) {
    std::this_thread::sleep_until(next);
    next += kStormPace;
    const auto start = Clock::now();
    auto summary = dispatcher.dispatch(like);
    benchmark::DoNotOptimize(summary);
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  auto drained = qv::async::block_on(runtime, database->write([](qv::db::Connection&) -> std::expected<void, qv::db::Error> {
    return {};
  }));
  benchmark::DoNotOptimize(drained);
  std::ranges::sort(latencies);
  const auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  state.counters["events_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["saves_per_s"] = static_cast<double>(store->saves.load()) / seconds;
  if (stored) state.counters["jobs_per_s"] = static_cast<double>(stored->jobs_queued()) / seconds;
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["queue_full"] = static_cast<double>(counter->dropped.load());
  qv::bench::silence_log();
}
// Arg 1: the rule memory in agent.db; arg 0: the in-memory store, for comparison on the same machine.
BENCHMARK(BM_LikeStorm)->Arg(0)->Arg(1)->Iterations(kStormEvents)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qv::db::keep_freed_memory();  // as the agent does at start-up
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
