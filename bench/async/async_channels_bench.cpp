// bench/async/async_channels_bench.cpp - throughput of the bounded queue and the broadcast channel.
//
// Every figure is measured between tasks on a Runtime (one worker per core), in wall time.
// The queue runs 1 and 4 producers into 1 consumer; the broadcast runs 1 producer and 7
// receivers, the producer sending in half-ring batches and waiting until every receiver has read
// a batch, so nothing is lost and "delivered/s" counts what the receivers actually got.
// At the end: the medians of interleaved runs for queue 1 to 1 and 4 to 1 and broadcast 1 to 7,
// each beside the figure given when it landed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "qv/async/broadcast.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/queue.hpp"
#include "qv/async/runtime.hpp"
#include "qv/bench/figures.hpp"

namespace {

using qv::async::BroadcastReceiver;
using qv::async::BroadcastSender;
using qv::async::QueueReceiver;
using qv::async::QueueSender;
using qv::async::Runtime;
using qv::async::TaskHandle;

constexpr std::int64_t kQueueMessages = 200'000;

boost::asio::awaitable<void> produce(QueueSender<std::int64_t> tx, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    co_await tx.send(i);
  }
}

boost::asio::awaitable<void> consume(QueueReceiver<std::int64_t> rx, std::int64_t& received) {
  while (auto value = co_await rx.recv()) {
    benchmark::DoNotOptimize(*value);
    ++received;
  }
}

void BM_Queue(benchmark::State& state) {
  const auto producers = static_cast<std::int64_t>(state.range(0));
  const auto capacity = static_cast<std::size_t>(state.range(1));
  Runtime runtime;
  std::int64_t total = 0;
  for (auto _ : state) {
    std::int64_t received = 0;
    auto [tx, rx] = qv::async::bounded<std::int64_t>(capacity);
    TaskHandle consumer = runtime.spawn(consume(std::move(rx), received));
    for (std::int64_t p = 0; p < producers; ++p) {
      runtime.spawn(produce(tx, kQueueMessages / producers));
    }
    { auto drop = std::move(tx); }  // the queue closes once every producer is done
    consumer.wait();
    total += received;
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Queue)
    ->ArgNames({"producers", "capacity"})
    ->Args({1, 1024})
    ->Args({1, 16})
    ->Args({4, 1024})
    ->Args({4, 16})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kReceivers = 7;
constexpr std::size_t kRing = 1024;
constexpr std::int64_t kBroadcastMessages = 200'000;
constexpr std::int64_t kBatch = kRing / 2;

// What the receivers have read, as the producer sees it for flow control.
struct Progress {
  std::array<std::atomic<std::int64_t>, kReceivers> read{};
  qv::async::Notify advanced;
  std::array<std::int64_t, kReceivers> lost{};

  [[nodiscard]] std::int64_t slowest() const {
    std::int64_t low = read[0].load(std::memory_order_acquire);
    for (const auto& r : read) {
      low = std::min(low, r.load(std::memory_order_acquire));
    }
    return low;
  }
};

boost::asio::awaitable<void> listen(BroadcastReceiver<std::int64_t> rx, Progress& progress, std::size_t index) {
  std::int64_t count = 0;
  for (;;) {
    auto item = co_await rx.recv();
    if (const auto* message = std::get_if<std::int64_t>(&item)) {
      benchmark::DoNotOptimize(*message);
      if (++count % kBatch == 0) {
        progress.read[index].store(count, std::memory_order_release);
        progress.advanced.notify();
      }
    } else if (const auto* lagged = std::get_if<qv::async::Lagged>(&item)) {
      progress.lost[index] += static_cast<std::int64_t>(lagged->missed);
    } else {
      progress.read[index].store(count, std::memory_order_release);
      co_return;
    }
  }
}

// Sends in half-ring batches; before the next batch every receiver must have finished the one
// before the last, so no receiver is ever more than a ring behind.
boost::asio::awaitable<void> publish(BroadcastSender<std::int64_t> tx, Progress& progress) {
  for (std::int64_t i = 0; i < kBroadcastMessages; ++i) {
    tx.send(i);
    const std::int64_t sent = i + 1;
    if (sent % kBatch == 0) {
      while (progress.slowest() < sent - kBatch) {
        co_await progress.advanced.wait();
      }
    }
  }
}

void BM_Broadcast_1P7R(benchmark::State& state) {
  Runtime runtime;
  std::int64_t delivered = 0;
  std::int64_t lost = 0;
  for (auto _ : state) {
    Progress progress;
    auto tx = qv::async::broadcast<std::int64_t>(kRing);
    std::vector<TaskHandle> listeners;
    for (std::size_t r = 0; r < kReceivers; ++r) {
      listeners.push_back(runtime.spawn(listen(tx.subscribe(), progress, r)));
    }
    runtime.spawn(publish(std::move(tx), progress)).wait();
    for (auto& listener : listeners) {
      listener.wait();
    }
    for (std::size_t r = 0; r < kReceivers; ++r) {
      delivered += progress.read[r].load();
      lost += progress.lost[r];
    }
  }
  state.counters["delivered/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
  state.counters["sent/s"] =
      benchmark::Counter(static_cast<double>(delivered) / kReceivers, benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_Broadcast_1P7R)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each figure beside the one given when the channel landed (msgs/s).
struct Landed {
  const char* label;
  const char* benchmark;
  const char* counter;
  double landed;
};
constexpr Landed kLanded[] = {
    {"queue 1 to 1 (capacity 1024)", "BM_Queue/producers:1/capacity:1024/real_time", "msgs/s", 1'570'000.0},
    {"queue 4 to 1 (capacity 1024)", "BM_Queue/producers:4/capacity:1024/real_time", "msgs/s", 303'000.0},
    {"broadcast 1 to 7, sent", "BM_Broadcast_1P7R/real_time", "sent/s", 603'000.0},
};

void print_channel_figures(const qv::bench::FiguresReporter& reporter) {
  std::printf("\nchannels, medians of interleaved runs:\n");
  for (const Landed& figure : kLanded) {
    const auto value = reporter.figure(figure.benchmark, figure.counter);
    qv::bench::print_figure(figure.label, value, "msgs/s");
    qv::bench::print_ratio(std::string(figure.label).append(" / when it landed"), value, figure.landed, ">= 1");
  }
  qv::bench::print_figure("broadcast 1 to 7, delivered", reporter.figure("BM_Broadcast_1P7R/real_time", "delivered/s"),
                          "msgs/s");
}

}  // namespace

int main(int argc, char** argv) {
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter);
  print_channel_figures(reporter);
  return 0;
}
