// qv/voice_native_sys/thread_pool_impl.hpp - the backend's persistent worker threads.
//
// run() executes a task on every thread at once (the caller is thread 0) and returns when all
// have finished. Inside a task, barrier() waits for every thread. Waiting threads spin briefly
// (work arrives in quick succession during a synthesis) and then sleep on the atomic word.
// Lives on: the thread that owns the backend; workers are named "voice-cpu-<i>".
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qv::voice_native_sys {

class ThreadPool {
 public:
  using Task = void (*)(void* context, int ith);

  ThreadPool(int n_threads, bool pin);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  [[nodiscard]] int size() const { return n_; }
  void run(Task task, void* context);
  void barrier();

 private:
  void worker_main(int ith, int cpu);
  void wait_change(const std::atomic<std::uint32_t>& word, std::uint32_t old, std::int64_t spin_ns);
  void publish(std::atomic<std::uint32_t>& word, std::uint32_t value);

  int n_;
  Task task_ = nullptr;
  void* context_ = nullptr;
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<std::uint32_t> phase_{0};
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace qv::voice_native_sys
