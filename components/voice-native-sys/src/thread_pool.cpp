// qv/voice_native_sys/thread_pool.cpp - persistent workers that join a run while it lasts.
#include <chrono>
#include <string>

#include "os_impl.hpp"
#include "spin_wait_impl.hpp"
#include "thread_pool_impl.hpp"

namespace qv::voice_native_sys {
namespace {

constexpr std::int64_t kJobSpinNs = 300'000;    // between graphs
constexpr std::int64_t kLeaveSpinNs = 500'000;  // for the workers still inside at the end
constexpr std::uint64_t kClosed = 1ull << 31;
constexpr std::uint64_t kCount = kClosed - 1;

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

bool ThreadPool::join(std::uint32_t epoch) {
  std::uint64_t word = inside_.load(std::memory_order_acquire);
  for (;;) {
    if (word >> 32 != epoch || (word & kClosed) != 0) return false;
    if (inside_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  }
}

void ThreadPool::leave() {
  const std::uint64_t word = inside_.fetch_sub(1, std::memory_order_seq_cst) - 1;
  if ((word & kCount) == 0 && inside_sleepers_.load(std::memory_order_seq_cst) > 0) inside_.notify_all();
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
    if (!took_part || !join(seen)) continue;
    task_(context_, ith);
    leave();
  }
}

void ThreadPool::run(Task task, void* context, double work, std::uint64_t what) {
  const int threads = chooser_.width();
  const auto start = std::chrono::steady_clock::now();
  handout_.reset();
  if (threads == 1) {
    task(context, 0);
  } else {
    job_threads_.store(threads, std::memory_order_relaxed);
    task_ = task;
    context_ = context;
    const std::uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
    inside_.store(static_cast<std::uint64_t>(epoch) << 32, std::memory_order_relaxed);
    publish(epoch_, epoch_sleepers_, epoch);
    task(context, 0);
    std::uint64_t word = inside_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
    while ((word & kCount) != 0) {
      wait_change(inside_, inside_sleepers_, word, kLeaveSpinNs);
      word = inside_.load(std::memory_order_acquire);
    }
  }
  chooser_.record(work, what, std::chrono::steady_clock::now() - start);
}

}  // namespace qv::voice_native_sys
