// bench/live-profiles/live_bridge_bench.cpp - the capture bridge against a stalled orchestrator, and
// the "live-timer" thread's lateness.
//
// Bridge: a publisher puts 10,000 comment events on the capture bus at 10,000 events/s (ten every
// millisecond) while one plain subscriber drains the bus; the publish latencies are printed
// without the bridge, with the bridge forwarding into an orchestrator whose event queue is read at
// once, and into one whose event queue of 1024 nobody reads, with the events the full queue
// dropped. A stall must cost the bus nothing beyond what the bridge's subscription costs.
// Timer: `run_live_timer` is handed deadlines 1 to 100 ms ahead, one at a time, and the lateness
// of each Wake as a parked receiver gets it is printed (p50, p99, max),
// with the bench otherwise idle and with one spinning thread on every CPU it may use; the
// receiver asks for prompt wake-ups as "live-plan" does. A second line takes off each sample the
// time the timer and the receiver spent runnable without a CPU. After each timer sample two
// threads sleep once each with clock_nanosleep to an absolute deadline as far ahead: one with the
// default settings (the scheduler's own wake-up on the same CPUs under the same load, the
// baseline) and one with the live threads' settings (the best a woken thread gets here, the
// floor the timer is held to: its p99 at most the floor's p99 + 0.5 ms, and at most 1 ms). The
// machine's load average is printed first: on a shared machine CPU waits make the tail. So is the
// scheduling the live threads got: real-time where the process may use it (the spinners run at
// normal priority, as a busy machine's other programs do), else fair share.
// Debug lines are dropped, as the agent's log file drops them: a drop's debug line written to
// standard error would be measured instead of the bridge.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "live_profiles/services/bridge.hpp"
#include "live_profiles/services/live_runtime.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/keys_inject/recording_backend.hpp"
#include "qv/bench/agent_log.hpp"
#include "qv/bench/figures.hpp"
#include "qv/log/log.hpp"
#include "qv/live_actions/orchestrator_loop.hpp"
#include "qv/live_actions/prompt_wakes.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/bench/percentile.hpp"

namespace {

using namespace qv::app::live_profiles;
namespace la = qv::live_actions;
namespace tc = qv::tiktok_capture;
using Steady = std::chrono::steady_clock;

constexpr int kEvents = 10'000;
constexpr int kPerMs = 10;
const char* const kLive = "01890a5d-ac96-774b-bcce-b302099a8057";

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

Percentiles percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {qv::bench::sorted_percentile(samples, 0.50), qv::bench::sorted_percentile(samples, 0.99), samples.back()};
}

tc::CaptureEvent comment(int n) {
  qv::tiktok_decoder::LiveEvent event;
  event.id = "tt:" + std::to_string(n);
  event.type = qv::tiktok_decoder::EventKind::Comment;
  event.ts = "2026-01-01T00:00:00.000Z";
  event.live_id = *qv::text::Uuid::parse_canonical(kLive);
  event.room_id = "7";
  event.comment = "hola";
  return event;
}

boost::asio::awaitable<void> drain(tc::CaptureBus::Receiver events) {
  for (;;) {
    const auto item = co_await events.recv();
    if (!item) co_return;
  }
}

// Publish latencies in microseconds, publishing at kPerMs events a millisecond.
boost::asio::awaitable<std::vector<double>> publish_all(tc::CaptureBus bus, qv::async::Clock& clock) {
  std::vector<double> latencies;
  latencies.reserve(kEvents);
  std::int64_t next = clock.mono_ms();
  for (int i = 0; i < kEvents; ++i) {
    if (i % kPerMs == 0) {
      co_await clock.sleep_until(next);
      next += 1;
    }
    const auto start = Steady::now();
    co_await bus.publish(comment(i));
    latencies.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
  }
  co_return latencies;
}

void bridge_figures() {
  qv::async::Runtime runtime(qv::async::RuntimeOptions{4, 2});
  qv::async::SystemClock clock;
  // Everything the spawned tasks use outlives them: they end with the runtime.
  std::vector<std::shared_ptr<void>> kept;
  enum class Setup : std::uint8_t { NoBridge, Reading, Stalled };
  for (const Setup setup : {Setup::NoBridge, Setup::Reading, Setup::Stalled}) {
    const bool with_bridge = setup != Setup::NoBridge;
    auto shared_bus = std::make_shared<tc::CaptureBus>(tc::CaptureBus::kCapacity);
    kept.push_back(shared_bus);
    tc::CaptureBus& bus = *shared_bus;
    auto subscriber = qv::async::block_on(runtime, bus.subscribe());
    runtime.spawn(drain(std::move(subscriber)), "bench.drain");
    // A stalled orchestrator's event queue is never read; a reading one's is drained at once.
    auto [command_tx, command_rx] = qv::async::unbounded<la::OrchestratorCommand>();
    auto [event_tx, event_rx] = qv::async::bounded<la::OrchestratorInput>(la::kEventCapacity);
    auto handle = std::make_shared<la::OrchestratorHandle>(std::move(command_tx), std::move(event_tx),
                                                           std::make_shared<la::IntakeCounters>(), nullptr,
                                                           std::jthread(), std::jthread());
    auto live_runtime = std::make_shared<LiveRuntime>(
        [handle](std::uint32_t) -> std::expected<OrchestratorPtr, std::string> { return handle; },
        std::make_unique<qv::keys_inject::RecordingBackend>(std::make_shared<qv::keys_inject::RecordingLog>()),
        clock, [] { return true; });
    live_runtime->start(3000);
    kept.push_back(std::make_shared<decltype(command_rx)>(std::move(command_rx)));
    auto events_read = std::make_shared<decltype(event_rx)>(std::move(event_rx));
    kept.push_back(events_read);
    std::jthread reader;
    if (setup == Setup::Reading) {
      reader = std::jthread([events_read] {
        while (events_read->blocking_recv()) {
        }
      });
    }
    kept.push_back(live_runtime);
    if (with_bridge) {
      auto bridge = std::make_shared<LiveBridge>(BridgeParts{
          .current_live_id = [] { return qv::text::Uuid::parse_canonical(kLive).value(); },
          .feed = live_runtime,
          .test_mode = {}});
      auto events = qv::async::block_on(runtime, bus.subscribe());
      runtime.spawn(run_bridge(std::move(events), bridge, clock), "bench.bridge");
    }
    const Percentiles p = percentiles(qv::async::block_on(runtime, publish_all(bus, clock)));
    const char* const names[] = {"(no bridge)", "(bridge, reading orchestrator)", "(bridge, stalled orchestrator)"};
    std::printf("bus publish %-31s p50 %7.1f us  p99 %7.1f us  max %8.1f us  dropped %llu\n",
                names[static_cast<int>(setup)], p.p50, p.p99, p.max,
                static_cast<unsigned long long>(handle->counters().events_dropped.load()));
    // The reader ends once the runtime, the bridge and the handle let the queue go.
    if (reader.joinable()) reader.detach();
  }
  runtime.stop();
}

// Nanoseconds the thread has spent runnable but waiting for a CPU ("/proc/.../schedstat").
std::uint64_t run_queue_ns(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  unsigned long long on_cpu = 0;
  unsigned long long waited = 0;
  const int read = std::fscanf(file, "%llu %llu", &on_cpu, &waited);
  std::fclose(file);
  return read == 2 ? waited : 0;
}

// Sleeps on CLOCK_MONOTONIC until `deadline` (the steady clock's own).
void sleep_until(Steady::time_point deadline) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  const timespec at{static_cast<time_t>(since_epoch.count() / 1'000'000'000),
                    static_cast<long>(since_epoch.count() % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// One lateness in microseconds, and the same less the time the threads involved waited for a CPU.
struct Sample {
  double late = 0;
  double unqueued = 0;
};

// `woke` is read before the CPU waits are: reading them takes tens of microseconds.
Sample sample_since(Steady::time_point deadline, Steady::time_point woke, std::uint64_t queued_before,
                    std::uint64_t queued_after) {
  const double late = std::chrono::duration<double, std::micro>(woke - deadline).count();
  const double queued = static_cast<double>(queued_after - queued_before) / 1000.0;
  return {late, std::max(0.0, late - queued)};
}

// A thread that takes one sample at a time for the bench's main thread, so that each kind of
// sample is taken on a thread with the scheduling settings of the thread it stands for.
class SampleThread {
 public:
  SampleThread()
      : thread_([this](const std::stop_token& stop) {
          la::prefer_prompt_wakes();
          std::unique_lock lock(mutex_);
          tid_ = gettid();
          changed_.notify_all();
          for (;;) {
            changed_.wait(lock, [&] { return job_ != nullptr || stop.stop_requested(); });
            if (job_ == nullptr) return;
            result_ = (*job_)();
            job_ = nullptr;
            changed_.notify_all();
          }
        }) {}
  ~SampleThread() {
    thread_.request_stop();
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  SampleThread(const SampleThread&) = delete;
  SampleThread& operator=(const SampleThread&) = delete;

  Sample take(const std::function<Sample()>& job) {
    std::unique_lock lock(mutex_);
    job_ = &job;
    changed_.notify_all();
    changed_.wait(lock, [&] { return job_ == nullptr; });
    return result_;
  }
  [[nodiscard]] pid_t tid() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tid_ != 0; });
    return tid_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  const std::function<Sample()>* job_ = nullptr;
  Sample result_;
  pid_t tid_ = 0;
  std::jthread thread_;
};

struct Lateness {
  std::vector<double> late;
  std::vector<double> unqueued;
  void add(Sample sample) {
    late.push_back(sample.late);
    unqueued.push_back(sample.unqueued);
  }
};

// The live-timer samples, received on a thread that asks for prompt wake-ups as "live-plan"
// does, each followed by one clock_nanosleep of a thread with the default settings and one of a
// thread with the live threads' settings, as far ahead.
struct TimerFigures {
  Lateness timer;
  Lateness plain_sleep;
  Lateness prompt_sleep;
};

TimerFigures timer_lateness() {
  auto [deadline_tx, deadline_rx] = qv::async::unbounded<la::Instant>();
  auto [command_tx, command_rx] = qv::async::unbounded<la::OrchestratorCommand>();
  std::atomic<pid_t> timer_tid{0};
  std::jthread timer([rx = std::move(deadline_rx), tx = command_tx, &timer_tid]() mutable {
    timer_tid = gettid();
    timer_tid.notify_one();
    la::run_live_timer(rx, std::move(tx));
  });
  timer_tid.wait(0);
  SampleThread receiver;
  SampleThread prompt_sleeper;
  const pid_t receiver_tid = receiver.tid();
  const pid_t prompt_tid = prompt_sleeper.tid();
  const pid_t self = gettid();
  TimerFigures figures;
  for (int round = 0; round < 3; ++round) {
    for (int ahead = 1; ahead <= 100; ++ahead) {
      const std::function<Sample()> wake = [&] {
        const std::uint64_t before = run_queue_ns(timer_tid) + run_queue_ns(receiver_tid);
        const la::Instant deadline = Steady::now() + std::chrono::milliseconds(ahead);
        static_cast<void>(deadline_tx.try_send(deadline));
        static_cast<void>(command_rx.blocking_recv());
        const Steady::time_point woke = Steady::now();
        return sample_since(deadline, woke, before, run_queue_ns(timer_tid) + run_queue_ns(receiver_tid));
      };
      const auto sleep_on = [ahead](pid_t tid) {
        return [ahead, tid] {
          const std::uint64_t before = run_queue_ns(tid);
          const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(ahead);
          sleep_until(deadline);
          const Steady::time_point woke = Steady::now();
          return sample_since(deadline, woke, before, run_queue_ns(tid));
        };
      };
      figures.timer.add(receiver.take(wake));
      figures.plain_sleep.add(sleep_on(self)());
      const std::function<Sample()> prompt_sleep = sleep_on(prompt_tid);
      figures.prompt_sleep.add(prompt_sleeper.take(prompt_sleep));
    }
  }
  deadline_tx.close();
  return figures;
}

void print_line(const char* what, const char* load, std::vector<double> samples, const char* note) {
  const Percentiles p = percentiles(std::move(samples));
  std::printf("%-27s %-7s p50 %7.1f us  p99 %7.1f us  max %8.1f us%s\n", what, load, p.p50, p.p99, p.max, note);
}

// Prints the figures and answers the p99 of the timer and of its floor, the prompt sleep.
std::pair<double, double> print_lateness(const char* load) {
  TimerFigures f = timer_lateness();
  const std::pair<double, double> p99s{percentiles(f.timer.late).p99, percentiles(f.prompt_sleep.late).p99};
  print_line("live-timer lateness", load, std::move(f.timer.late), "  (goal p99 at most floor + 500 us, and 1000 us)");
  print_line("  less CPU waits", load, std::move(f.timer.unqueued), "");
  print_line("clock_nanosleep, default", load, std::move(f.plain_sleep.late), "  (the scheduler's own wake-up)");
  print_line("  less CPU waits", load, std::move(f.plain_sleep.unqueued), "");
  print_line("clock_nanosleep, prompt", load, std::move(f.prompt_sleep.late),
             "  (with the live threads' settings: the floor)");
  print_line("  less CPU waits", load, std::move(f.prompt_sleep.unqueued), "");
  return p99s;
}

// The CPUs this process may run on.
unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The scheduling policy a thread gets from the live threads' settings in this process.
const char* live_thread_policy() {
  int policy = -1;
  std::thread([&policy] {
    la::prefer_prompt_wakes();
    policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  }).join();
  return policy == SCHED_FIFO ? "SCHED_FIFO, lowest priority" : "fair share, 100 us slice";
}

void timer_figures() {
  double load_avg[1] = {0};
  if (getloadavg(load_avg, 1) == 1) std::printf("machine load average %.1f, %u usable CPUs\n", load_avg[0], usable_cpus());
  std::printf("live threads' scheduling: %s\n", live_thread_policy());
  const auto [idle, idle_floor] = print_lateness("idle");
  std::atomic<bool> busy{true};
  std::vector<std::jthread> load;
  for (unsigned i = 0; i < usable_cpus(); ++i) {
    load.emplace_back([&busy] {
      volatile std::uint64_t spin = 0;
      while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
  const auto [loaded, loaded_floor] = print_lateness("loaded");
  busy = false;
  load.clear();
  std::printf("\n");
  qv::bench::print_floor_goal("live-timer lateness, idle", idle, idle_floor, 1.0, 500, 1'000);
  qv::bench::print_floor_goal("live-timer lateness, every CPU spinning", loaded, loaded_floor, 1.0, 500, 1'000);
}

}  // namespace

int main() {
  qv::bench::log_as_agent();
  bridge_figures();
  timer_figures();
  return 0;
}
