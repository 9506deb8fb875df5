// qv/voice_native_sys/thread_pool.cpp - persistent workers with a spin-then-sleep barrier.
#include <chrono>
#include <string>

#include "os_impl.hpp"
#include "thread_pool_impl.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv::voice_native_sys {
namespace {

constexpr std::int64_t kJobSpinNs = 300'000;      // between graphs
constexpr std::int64_t kBarrierSpinNs = 500'000;  // between nodes

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// Worker i goes to the i-th processor the creating thread may use, leaving the first to the
// caller. With fewer processors than threads nobody is pinned: two threads held on one processor
// would wait for each other's time slices at every barrier.
ThreadPool::ThreadPool(int n_threads, bool pin) : n_(n_threads < 1 ? 1 : n_threads) {
  const std::vector<int> cpus = os::allowed_cpus();
  const bool can_pin = pin && cpus.size() >= static_cast<std::size_t>(n_);
  workers_.reserve(static_cast<std::size_t>(n_ - 1));
  for (int i = 1; i < n_; ++i) {
    const int cpu = can_pin ? cpus[static_cast<std::size_t>(i)] : -1;
    workers_.emplace_back([this, i, cpu] { worker_main(i, cpu); });
  }
}

ThreadPool::~ThreadPool() {
  stop_.store(true, std::memory_order_seq_cst);
  publish(epoch_, epoch_.load(std::memory_order_relaxed) + 1);
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::publish(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  word.store(value, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) word.notify_all();
}

void ThreadPool::wait_change(const std::atomic<std::uint32_t>& word, std::uint32_t old, std::int64_t spin_ns) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 1;; ++i) {
    if (word.load(std::memory_order_acquire) != old) return;
    cpu_relax();
    if ((i & 255u) == 0 && (std::chrono::steady_clock::now() - start).count() > spin_ns) break;
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (word.load(std::memory_order_seq_cst) == old) word.wait(old, std::memory_order_seq_cst);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void ThreadPool::worker_main(int ith, int cpu) {
  os::name_current_thread("voice-cpu-" + std::to_string(ith));
  if (cpu >= 0) os::pin_current_thread(cpu);
  std::uint32_t seen = 0;
  for (;;) {
    wait_change(epoch_, seen, kJobSpinNs);
    seen = epoch_.load(std::memory_order_acquire);
    if (stop_.load(std::memory_order_acquire)) return;
    task_(context_, ith);
    barrier();
  }
}

void ThreadPool::run(Task task, void* context) {
  if (n_ == 1) {
    task(context, 0);
    return;
  }
  task_ = task;
  context_ = context;
  publish(epoch_, epoch_.load(std::memory_order_relaxed) + 1);
  task(context, 0);
  barrier();
}

void ThreadPool::barrier() {
  if (n_ == 1) return;
  const std::uint32_t phase = phase_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) == n_ - 1) {
    arrived_.store(0, std::memory_order_relaxed);
    publish(phase_, phase + 1);
    return;
  }
  wait_change(phase_, phase, kBarrierSpinNs);
}

}  // namespace qv::voice_native_sys
