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

// Workers are not held on processors: the scheduler moves them off busy ones, and the pools of
// several engines in one process would otherwise all crowd onto the same first processors.
ThreadPool::ThreadPool(int n_threads) : n_(n_threads < 1 ? 1 : n_threads), chooser_(n_) {
  workers_.reserve(static_cast<std::size_t>(n_ - 1));
  for (int i = 1; i < n_; ++i) workers_.emplace_back([this, i] { worker_main(i); });
}

ThreadPool::~ThreadPool() {
  stop_.store(true, std::memory_order_seq_cst);
  publish(epoch_, epoch_sleepers_, epoch_.load(std::memory_order_relaxed) + 1);
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::publish(std::atomic<std::uint32_t>& word, std::atomic<int>& sleepers, std::uint32_t value) {
  word.store(value, std::memory_order_seq_cst);
  if (sleepers.load(std::memory_order_seq_cst) > 0) word.notify_all();
}

void ThreadPool::wait_change(const std::atomic<std::uint32_t>& word, std::atomic<int>& sleepers, std::uint32_t old,
                             std::int64_t spin_ns) {
  const auto start = std::chrono::steady_clock::now();
  for (unsigned i = 1;; ++i) {
    if (word.load(std::memory_order_acquire) != old) return;
    cpu_relax();
    if ((i & 255u) == 0 && (std::chrono::steady_clock::now() - start).count() > spin_ns) break;
  }
  sleepers.fetch_add(1, std::memory_order_seq_cst);
  while (word.load(std::memory_order_seq_cst) == old) word.wait(old, std::memory_order_seq_cst);
  sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// A worker left out of the last run sleeps at once on the next: it has no work to wait for soon.
void ThreadPool::worker_main(int ith) {
  os::name_current_thread("voice-cpu-" + std::to_string(ith));
  std::uint32_t seen = 0;
  bool took_part = true;
  for (;;) {
    wait_change(epoch_, epoch_sleepers_, seen, took_part ? kJobSpinNs : 0);
    seen = epoch_.load(std::memory_order_acquire);
    if (stop_.load(std::memory_order_acquire)) return;
    took_part = ith < job_threads_.load(std::memory_order_acquire);
    if (!took_part) continue;
    task_(context_, ith);
    barrier();
  }
}

void ThreadPool::run(Task task, void* context, double work, std::uint64_t what) {
  const int threads = chooser_.width();
  const auto start = std::chrono::steady_clock::now();
  job_threads_.store(threads, std::memory_order_relaxed);
  if (threads == 1) {
    task(context, 0);
  } else {
    task_ = task;
    context_ = context;
    publish(epoch_, epoch_sleepers_, epoch_.load(std::memory_order_relaxed) + 1);
    task(context, 0);
    barrier();
  }
  chooser_.record(work, what, std::chrono::steady_clock::now() - start);
}

void ThreadPool::barrier() {
  const int threads = job_threads_.load(std::memory_order_relaxed);
  if (threads == 1) return;
  const std::uint32_t phase = phase_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) == threads - 1) {
    arrived_.store(0, std::memory_order_relaxed);
    publish(phase_, phase_sleepers_, phase + 1);
    return;
  }
  wait_change(phase_, phase_sleepers_, phase, kBarrierSpinNs);
}

}  // namespace qv::voice_native_sys
