// reader_flood_bench.cpp - the chat reader under a flood: 1,000 comments a second for 10 s from four
// threads into a running runtime (fake engine and output, so only the pipeline itself is timed).
// Prints the push times (p50, p99, max), inbox drops, the pending and in-flight high-water marks,
// the most "queue" events in one second, memory growth after warm-up, whether a gift pushed
// mid-flood is the next utterance to start, and the latency of a prepared action served from
// the store. The push times' floor is taken in the same run: the same four threads at the same
// pace push the same comments into an empty queue of the inbox's kind that one thread drains.
// Goal: push p99 at most three times the floor's, and under 50 us.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "qv/async/queue.hpp"
#include "qv/bench/agent_log.hpp"
#include "qv/bench/figures.hpp"
#include "fakes/runtime_fixture.hpp"
#include "qv/bench/percentile.hpp"

using namespace std::chrono;
using namespace qv::voice_runtime;
namespace fakes = qv::voice_runtime::fakes;
namespace voice_chat = qv::voice_chat;

namespace {

constexpr int kThreads = 4;
constexpr int kPerSecond = 1000;
constexpr int kSeconds = 10;

std::int64_t rss_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  std::int64_t resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

using qv::bench::percentile;

// Counts "queue" events per whole second and notes which item starts speaking after the gift.
class FloodSink final : public EventSink {
 public:
  explicit FloodSink(steady_clock::time_point start) : start_(start) {}
  void emit(const RuntimeEvent& event) override {
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<QueueEvent>(event.payload)) {
      ++per_second_[duration_cast<seconds>(steady_clock::now() - start_).count()];
      last_queue_ = std::get<QueueEvent>(event.payload);
    } else if (const auto* speaking = std::get_if<SpeakingEvent>(&event.payload)) {
      if (speaking->phase == SpeakingPhase::Start && gift_pushed_ && !after_gift_) {
        after_gift_ = speaking->item_id;
      }
    }
  }
  void gift_pushed() {
    std::lock_guard lock(mutex_);
    gift_pushed_ = true;
  }
  int max_per_second() {
    std::lock_guard lock(mutex_);
    int most = 0;
    for (const auto& [second, count] : per_second_) most = std::max(most, count);
    return most;
  }
  std::optional<std::string> after_gift() {
    std::lock_guard lock(mutex_);
    return after_gift_;
  }
  std::uint64_t max_pending_seen() {
    std::lock_guard lock(mutex_);
    return last_queue_ ? last_queue_->metrics.max_pending_seen : 0;
  }

 private:
  std::mutex mutex_;
  steady_clock::time_point start_;
  std::map<std::int64_t, int> per_second_;
  std::optional<QueueEvent> last_queue_;
  bool gift_pushed_ = false;
  std::optional<std::string> after_gift_;
};

// The chat item thread `t` pushes `i`-th.
voice_chat::ChatItem comment(int t, int i) {
  return voice_chat::ChatItem::build(fmt::format("c{}-{}", t, i), fmt::format("user{}-{}", t, i % 500),
                                     fmt::format("comentario número {} del hilo {}", i, t), 0);
}

// Push times in microseconds of kThreads threads at the flood's pace, each push done by `push`
// and followed, untimed, by `after`.
template <class Push, class After>
std::vector<double> paced_pushes(Push push, After after) {
  std::vector<std::vector<double>> push_us(kThreads);
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([&, t] {
      const auto begin = steady_clock::now();
      const auto interval = microseconds(1'000'000 * kThreads / kPerSecond);
      for (int i = 0; i < kPerSecond / kThreads * kSeconds; ++i) {
        std::this_thread::sleep_until(begin + interval * i);
        auto item = comment(t, i);
        const auto before = steady_clock::now();
        push(std::move(item));
        push_us[t].push_back(duration<double, std::micro>(steady_clock::now() - before).count());
        after(t, i);
      }
    });
  }
  for (auto& pusher : pushers) pusher.join();
  std::vector<double> all;
  for (const auto& list : push_us) all.insert(all.end(), list.begin(), list.end());
  return all;
}

// The floor under the push: the same pushes into an empty bounded queue that one thread drains.
std::vector<double> empty_queue_pushes() {
  auto [tx, rx] = qv::async::bounded<voice_chat::ChatItem>(1024);
  std::thread drain([rx = std::move(rx)]() mutable {
    while (rx.blocking_recv()) {
    }
  });
  std::vector<double> all = paced_pushes(
      [&tx](voice_chat::ChatItem item) { static_cast<void>(tx.try_send(std::move(item))); }, [](int, int) {});
  tx.close();
  drain.join();
  return all;
}

}  // namespace

int main() {
  qv::bench::log_as_agent();
  fakes::RuntimeFixture f;
  fakes::install_spanish_pack(f.root.path());
  f.engines->configure = [](fakes::FakeEngine& engine) { engine.samples_for = [](std::string_view) { return std::size_t{2400}; }; };
  const auto start = steady_clock::now();
  auto sink = std::make_shared<FloodSink>(start);
  f.sink = nullptr;
  RuntimeServices services;
  services.reader_output = fakes::fake_output_factory(f.reader_log);
  services.actions_output = fakes::fake_output_factory(f.actions_log);
  services.engine_factory = f.engines;
  auto runtime = start_runtime(f.config(), sink, services).value();
  voice_chat::Wire settings;
  settings.enabled = true;
  settings.detect_lang = false;
  settings.user_cooldown_ms = 0;
  settings.dedup_window_ms = 0;
  settings.spam.enabled = false;
  runtime->apply_reader_settings(settings);
  const std::uint64_t max_pending = settings.max_pending;

  std::atomic<bool> sampling = true;
  std::uint64_t pending_high = 0;
  std::size_t in_flight_high = 0;
  std::thread sampler([&] {
    while (sampling) {
      pending_high = std::max<std::uint64_t>(pending_high, runtime->reader_shared()->pending.load());
      in_flight_high = std::max(in_flight_high, runtime->reader_shared()->in_flight_count());
      std::this_thread::sleep_for(microseconds(200));
    }
  });

  std::this_thread::sleep_for(seconds(1));  // warm-up
  const std::int64_t rss_before = rss_bytes();
  const std::vector<double> all = paced_pushes(
      [&](voice_chat::ChatItem item) { (void)runtime->push_reader_event(std::move(item)); },
      [&](int t, int i) {
        if (t == 0 && i == kPerSecond / kThreads * kSeconds / 2) {
          sink->gift_pushed();
          (void)runtime->push_reader_event(
              voice_chat::ChatItem::make("gift", "mecenas", voice_chat::ChatGift{"León", 1, 500}, 0));
        }
      });
  const std::int64_t rss_after = rss_bytes();
  sampling = false;
  sampler.join();

  // A prepared action served from the store: the second prepare of one text.
  std::mutex answer_mutex;
  std::condition_variable answered;
  std::vector<steady_clock::time_point> prepared_at;
  ActionsHandle actions = runtime->actions();
  actions.add_listener("bench", [&](const ActionAnswer& answer) {
    std::lock_guard lock(answer_mutex);
    if (std::holds_alternative<answer::Prepared>(answer.kind)) prepared_at.push_back(steady_clock::now());
    answered.notify_all();
  });
  std::vector<double> hit_us;
  for (int i = 0; i < 51; ++i) {
    const auto asked = steady_clock::now();
    actions.prepare(1000 + static_cast<std::uint64_t>(i), ActionText::of("¡Gracias por el regalo!"));
    std::unique_lock lock(answer_mutex);
    answered.wait(lock, [&] { return prepared_at.size() > static_cast<std::size_t>(i); });
    if (i > 0) hit_us.push_back(duration<double, std::micro>(prepared_at.back() - asked).count());
  }

  std::printf("pushes: %zu, p50 %.2f us, p99 %.2f us, max %.2f us (goal p99 < 50 us)\n", all.size(),
              percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0));
  std::printf("inbox drops: %llu\n", static_cast<unsigned long long>(runtime->reader_shared()->inbox_dropped.load()));
  std::printf("pending high-water: sampled %llu, filter max_pending_seen %llu (max_pending %llu)\n",
              static_cast<unsigned long long>(pending_high), static_cast<unsigned long long>(sink->max_pending_seen()),
              static_cast<unsigned long long>(max_pending));
  std::printf("in-flight high-water: %zu (goal <= 2)\n", in_flight_high);
  std::printf("queue events, most in one second: %d (goal <= 10)\n", sink->max_per_second());
  std::printf("memory growth after warm-up: %.2f MB (goal < 16 MB)\n",
              static_cast<double>(rss_after - rss_before) / (1024.0 * 1024.0));
  std::printf("next utterance after the gift: %s\n", sink->after_gift().value_or("(none)").c_str());
  std::printf("prepare served from the store: p50 %.1f us, max %.1f us (goal < 1 ms)\n", percentile(hit_us, 0.5),
              percentile(hit_us, 1.0));
  const std::vector<double> floor = empty_queue_pushes();
  std::printf("floor, pushes into an empty queue: p50 %.2f us, p99 %.2f us, max %.2f us\n", percentile(floor, 0.5),
              percentile(floor, 0.99), percentile(floor, 1.0));
  std::printf("\n");
  qv::bench::print_floor_goal("reader flood push", percentile(all, 0.99), percentile(floor, 0.99), 3.0, 0, 50);
  qv::bench::print_at_most("reader flood, in flight at most", static_cast<double>(in_flight_high), "", 0, 2);
  qv::bench::print_at_most("reader flood, queue events in one second", sink->max_per_second(), "", 0, 10);
  qv::bench::print_at_most("reader flood, memory growth after warm-up",
                           static_cast<double>(rss_after - rss_before) / (1024.0 * 1024.0), "MB", 2, 16);
  qv::bench::print_at_most("prepared action served from the store, max", percentile(hit_us, 1.0), "us", 0, 1000);
  return 0;
}
