// bench/local-api/overlay_bench.cpp - the overlay runtime at its bounds.
//
// BM_ApplyEvent: 20 overlays of 8 sources each (a gift board, a like board, a diamond sum, a
// unique count, a last-20 feed, a poll, a viewer gauge and a timer), every board filled to its
// 50,000 users first; then gifts and likes from new users, so every event evicts the lowest user
// of every board. "p99_us" is the time `apply_event` holds the overlay lock (the whole call but
// the watch signal); goal under 1 ms.
// BM_ConfigureReplay: a new board on an overlay whose live holds 50,000 recent events is built
// and replayed from them (the render after a changed source); goal under 50 ms.
// BM_Snapshot: the data of a full overlay (boards of 50,000 users showing 10 rows, 20 feed items,
// a poll, 90 gauge points, a timer) rendered and written as JSON text; "bytes" is its size; goal
// under 2 ms. "mean_ms" is the mean time of one replay or snapshot; the goals are printed at the end.
// BM_Soak: 1,000,000 events from 200,000 users into the 20 overlays; "rss_mb_*" samples the
// resident set after each quarter, flat once the bounds are reached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qv/bench/figures.hpp"
#include "qv/local_api/overlay_ops.hpp"

#include "quiet_log.hpp"

namespace {

namespace la = qv::local_api;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOverlays = 20;
constexpr std::size_t kUsers = 50'000;

la::JsonMap overlay_sources() {
  la::JsonMap sources;
  const auto add = [&](const char* name, const char* definition) { sources.emplace(name, qv::json::Value::parse(definition)); };
  add("board", R"({"op":"board","on":"gift","value":"gift.diamonds_total","top":10})");
  add("likers", R"({"op":"board","on":"like","value":"like.count","top":10})");
  add("diamonds", R"({"op":"sum","on":"gift","value":"gift.diamonds_total"})");
  add("fans", R"({"op":"unique","on":["gift","like","follow"]})");
  add("feed", R"({"op":"last","on":["gift","follow","subscribe","like"],"n":20})");
  add("poll", R"({"op":"tally","on":"comment","options":["rojo","azul","verde"]})");
  add("viewers", R"({"op":"gauge"})");
  add("fight", R"({"op":"timer","initial_s":300,"add":[{"on":"gift","per":"diamond","seconds":1}]})");
  return sources;
}

la::OpEvent make_event(la::EventCode type, std::uint64_t user, std::uint64_t n, std::int64_t at_ms) {
  la::OpEvent event;
  event.type = type;
  event.live_id = "live-1";
  const std::string id = std::to_string(user);
  event.user = std::make_shared<const la::OpUser>(la::OpUser{id, "user" + id, "Viewer " + id, "https://p16.example/" + id + ".webp"});
  event.at_ms = at_ms;
  switch (type) {
    case la::EventCode::Gift:
      event.count = 1;
      event.diamonds_total = 1 + n % 50;
      event.gift_id = "5655";
      event.gift_name = "Rose";
      event.streak_id = std::to_string(n % 700);
      event.streak_ended = n % 3 == 0;
      break;
    case la::EventCode::Like:
      event.count = 1 + n % 15;
      event.like_total = n;
      break;
    case la::EventCode::Comment:
      event.text = n % 2 == 0 ? "rojo" : "2";
      break;
    case la::EventCode::Viewers:
      event.viewers = 1000 + n % 500;
      break;
    default:
      break;
  }
  return event;
}

// One event of a mixed stream: mostly gifts and likes, some comments, follows and viewer counts.
la::OpEvent mixed_event(std::uint64_t n, std::uint64_t users, std::int64_t at_ms) {
  static constexpr la::EventCode kMix[] = {la::EventCode::Gift, la::EventCode::Like, la::EventCode::Gift,
                                           la::EventCode::Comment, la::EventCode::Like, la::EventCode::Follow,
                                           la::EventCode::Gift, la::EventCode::Viewers};
  return make_event(kMix[n % 8], (n * 7919) % users, n, at_ms);
}

void start_timers(la::OverlayOps& ops, std::int64_t now) {
  ops.locked([&](la::OverlayOpsData& data) {
    for (auto& [id, runtime] : data.overlays) {
      auto& timer = std::get<la::state::Timer>(runtime.states.at("fight").op);
      timer.status = la::TimedStatus::Running;
      timer.ends_at_ms = now + 3'600'000;
    }
  });
}

// 20 overlays whose boards hold 50,000 users each.
void fill(la::OverlayOps& ops, const la::JsonMap& sources) {
  std::vector<la::OverlayView> views;
  for (std::uint32_t id = 1; id <= kOverlays; ++id) {
    la::OverlayView view;
    view.id = id;
    view.sources = sources;
    views.push_back(view);
  }
  ops.sync(views, 0);
  start_timers(ops, 0);
  for (std::uint64_t user = 0; user < kUsers; ++user) {
    ops.apply_event(make_event(la::EventCode::Gift, user, user, 1));
    ops.apply_event(make_event(la::EventCode::Like, user, user, 1));
  }
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
  return samples[at];
}

double rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ApplyEvent(benchmark::State& state) {
  la::OverlayOps ops;
  fill(ops, overlay_sources());
  std::vector<double> held_us;
  std::uint64_t n = 0;
  for (auto _ : state) {
    // New users only: every gift and like evicts the lowest user of each board.
    const la::OpEvent event = make_event(n % 2 == 0 ? la::EventCode::Gift : la::EventCode::Like, kUsers + n, n, 2);
    const auto started = Clock::now();
    ops.apply_event(event);
    held_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    ++n;
  }
  state.counters["p50_us"] = percentile(held_us, 0.50);
  state.counters["p99_us"] = percentile(held_us, 0.99);
  state.counters["max_us"] = percentile(held_us, 1.0);
}
BENCHMARK(BM_ApplyEvent)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

void BM_ConfigureReplay(benchmark::State& state) {
  la::OverlayOps ops;
  for (std::uint64_t n = 0; n < la::kMaxRecentEvents * 2; ++n) ops.apply_event(mixed_event(n, 200'000, static_cast<std::int64_t>(n)));
  la::JsonMap sources = overlay_sources();
  static_cast<void>(ops.render_sources(1, sources, 0));
  std::int64_t top = 1;
  double total_ms = 0;
  for (auto _ : state) {
    sources["board"]["top"] = top;  // a changed definition: the board is rebuilt and replayed
    top = top % 10 + 1;
    const auto started = Clock::now();
    benchmark::DoNotOptimize(ops.render_sources(1, sources, 0));
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }
  state.counters["mean_ms"] = total_ms / static_cast<double>(state.iterations());
  ops.locked([&](la::OverlayOpsData& data) { state.counters["recent"] = static_cast<double>(data.recent_events.size()); });
}
BENCHMARK(BM_ConfigureReplay)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
  la::OverlayOps ops;
  const la::JsonMap sources = overlay_sources();
  fill(ops, sources);
  for (std::uint64_t n = 0; n < 2'000; ++n) ops.apply_event(mixed_event(n, kUsers, 3 + static_cast<std::int64_t>(n)));
  std::size_t bytes = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    la::RenderedSources rendered = ops.render_sources(1, sources, 10'000);
    const std::string text = qv::json::to_text(qv::json::Value{{"data", std::move(rendered.data)}, {"round", std::move(rendered.round)}});
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["mean_ms"] = total_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

void BM_Soak(benchmark::State& state) {
  constexpr std::uint64_t kEvents = 1'000'000;
  constexpr std::uint64_t kSoakUsers = 200'000;
  for (auto _ : state) {
    la::OverlayOps ops;
    std::vector<la::OverlayView> views;
    for (std::uint32_t id = 1; id <= kOverlays; ++id) {
      la::OverlayView view;
      view.id = id;
      view.sources = overlay_sources();
      views.push_back(view);
    }
    ops.sync(views, 0);
    start_timers(ops, 0);
    for (std::uint64_t n = 0; n < kEvents; ++n) {
      ops.apply_event(mixed_event(n, kSoakUsers, static_cast<std::int64_t>(n)));
      if ((n + 1) % (kEvents / 4) == 0) state.counters["rss_mb_q" + std::to_string((n + 1) / (kEvents / 4))] = rss_mb();
    }
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  qv::bench::silence_log();
  qv::bench::FiguresReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  qv::bench::print_at_most("overlay apply_event lock hold p99",
                           reporter.figure("BM_ApplyEvent/iterations:20000", "p99_us"), "us", 0, 1'000);
  qv::bench::print_at_most("overlay board rebuilt and replayed", reporter.figure("BM_ConfigureReplay", "mean_ms"), "ms",
                           1, 50);
  qv::bench::print_at_most("overlay snapshot rendered as JSON", reporter.figure("BM_Snapshot", "mean_ms"), "ms", 2, 2);
  return 0;
}
