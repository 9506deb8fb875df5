// bench/live-profiles/live_bridge_bench.cpp - the capture bridge against a stalled orchestrator, and
// the "live-timer" thread's lateness.
//
// Bridge: a publisher puts 10,000 comment events on the capture bus at 10,000 events/s (ten every
// millisecond) while one plain subscriber drains the bus; the publish latencies are printed
// without the bridge, with the bridge forwarding into an orchestrator whose event queue is read at
// once, and into one whose event queue of 1024 nobody reads, with the events the full queue
// dropped. A stall must cost the bus nothing beyond what the bridge's subscription costs.
// Timer: `run_live_timer` is handed deadlines 1 to 100 ms ahead, one at a time, and the lateness
// of each Wake as a parked receiver gets it is printed (p50, p99, max; goal p99 at most 1 ms),
// with the bench otherwise idle and with one spinning thread on every CPU it may use; a second
// line takes off each sample the time the timer and the receiver spent runnable without a CPU.
// After each timer sample the receiver sleeps once with clock_nanosleep to an absolute deadline
// the same distance ahead: that lateness is the scheduler's own wake-up on the same CPUs under the
// same load, the baseline no timer thread can beat (the machine's load average is printed first:
// on a shared machine those waits, not the timer, make the tail).
// Debug lines are dropped, as the agent's log file drops them: a drop's debug line written to
// standard error would be measured instead of the bridge.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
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
#include "qv/log/log.hpp"
#include "qv/live_actions/orchestrator_loop.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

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
  const auto at = [&](double p) { return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))]; };
  return {at(0.50), at(0.99), samples.back()};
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

struct Lateness {
  Percentiles late;       // deadline to the parked receiver's wake, as "live-plan" waits
  Percentiles unqueued;   // the same less the time both threads waited for a CPU meanwhile
  Percentiles sleep;      // the receiver's own clock_nanosleep to a deadline as far ahead
  Percentiles sleep_unqueued;
};

// Sleeps on CLOCK_MONOTONIC until `deadline` (the steady clock's own).
void sleep_until(Steady::time_point deadline) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
  const timespec at{static_cast<time_t>(since_epoch.count() / 1'000'000'000),
                    static_cast<long>(since_epoch.count() % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

double micros_since(Steady::time_point deadline) {
  return std::chrono::duration<double, std::micro>(Steady::now() - deadline).count();
}

Lateness timer_lateness() {
  auto [deadline_tx, deadline_rx] = qv::async::unbounded<la::Instant>();
  auto [command_tx, command_rx] = qv::async::unbounded<la::OrchestratorCommand>();
  std::atomic<pid_t> timer_tid{0};
  std::jthread timer([rx = std::move(deadline_rx), tx = command_tx, &timer_tid]() mutable {
    timer_tid = gettid();
    timer_tid.notify_one();
    la::run_live_timer(rx, std::move(tx));
  });
  timer_tid.wait(0);
  const pid_t self = gettid();
  std::vector<double> late_us;
  std::vector<double> unqueued_us;
  std::vector<double> sleep_us;
  std::vector<double> sleep_unqueued_us;
  for (int round = 0; round < 3; ++round) {
    for (int ahead = 1; ahead <= 100; ++ahead) {
      const std::uint64_t queued_before = run_queue_ns(timer_tid) + run_queue_ns(self);
      const la::Instant deadline = Steady::now() + std::chrono::milliseconds(ahead);
      static_cast<void>(deadline_tx.try_send(deadline));
      static_cast<void>(command_rx.blocking_recv());
      const double late = micros_since(deadline);
      const double queued = static_cast<double>(run_queue_ns(timer_tid) + run_queue_ns(self) - queued_before) / 1000.0;
      late_us.push_back(late);
      unqueued_us.push_back(std::max(0.0, late - queued));

      const std::uint64_t sleep_queued_before = run_queue_ns(self);
      const Steady::time_point wake_at = Steady::now() + std::chrono::milliseconds(ahead);
      sleep_until(wake_at);
      const double slept_late = micros_since(wake_at);
      const double sleep_queued = static_cast<double>(run_queue_ns(self) - sleep_queued_before) / 1000.0;
      sleep_us.push_back(slept_late);
      sleep_unqueued_us.push_back(std::max(0.0, slept_late - sleep_queued));
    }
  }
  deadline_tx.close();
  return {percentiles(std::move(late_us)), percentiles(std::move(unqueued_us)), percentiles(std::move(sleep_us)),
          percentiles(std::move(sleep_unqueued_us))};
}

void print_line(const char* what, const char* load, const Percentiles& p, const char* goal) {
  std::printf("%-19s %-7s p50 %7.1f us  p99 %7.1f us  max %8.1f us%s\n", what, load, p.p50, p.p99, p.max, goal);
}

void print_lateness(const char* load) {
  const Lateness l = timer_lateness();
  print_line("live-timer lateness", load, l.late, "  (goal p99 at most 1000 us)");
  print_line("  less CPU waits", load, l.unqueued, "");
  print_line("clock_nanosleep", load, l.sleep, "  (the scheduler's own wake-up)");
  print_line("  less CPU waits", load, l.sleep_unqueued, "");
}

// The CPUs this process may run on.
unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

void timer_figures() {
  double load_avg[1] = {0};
  if (getloadavg(load_avg, 1) == 1) std::printf("machine load average %.1f, %u usable CPUs\n", load_avg[0], usable_cpus());
  print_lateness("idle");
  std::atomic<bool> busy{true};
  std::vector<std::jthread> load;
  for (unsigned i = 0; i < usable_cpus(); ++i) {
    load.emplace_back([&busy] {
      volatile std::uint64_t spin = 0;
      while (busy.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }
  print_lateness("loaded");
  busy = false;
  load.clear();
}

}  // namespace

int main() {
  qv::bench::log_as_agent();
  bridge_figures();
  timer_figures();
  return 0;
}
