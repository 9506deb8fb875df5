// qv/voice_native_sys/thread_pool_impl.hpp - the backend's persistent worker threads.
//
// run() executes a task on the pool's active threads at once (the caller is thread 0) and returns
// when all have finished. Inside a task, barrier() waits for every active thread. Waiting threads
// spin briefly (work arrives in quick succession during a synthesis) and then sleep on the atomic
// word. How many threads a run uses is the WidthChooser's pick from the work the runs got done
// per second of their time: on a busy machine, where a worker is often off its processor and
// every barrier waits for its next time slice, fewer threads get more done. Which threads take
// part never changes what a task computes: the kernels give the same results for any thread
// count.
// Lives on: the thread that owns the backend; workers are named "voice-cpu-<i>".
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "width_chooser_impl.hpp"

namespace qv::voice_native_sys {

class ThreadPool {
 public:
  using Task = void (*)(void* context, int ith);

  explicit ThreadPool(int n_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  [[nodiscard]] int size() const { return n_; }
  // The threads the next run() uses, 1 to size(); a task splits its work among that many.
  [[nodiscard]] int active() const { return chooser_.width(); }
  // `work` is the task's amount of work in units of the caller's choice (the same units for
  // every run) and `what` a signature of what it computes; from them the pool judges how many
  // threads get the most done (see WidthChooser).
  void run(Task task, void* context, double work, std::uint64_t what);
  void barrier();

 private:
  void worker_main(int ith);
  // Spins on `word` for up to `spin_ns`, then sleeps until it changes.
  void wait_change(const std::atomic<std::uint32_t>& word, std::atomic<int>& sleepers, std::uint32_t old,
                   std::int64_t spin_ns);
  void publish(std::atomic<std::uint32_t>& word, std::atomic<int>& sleepers, std::uint32_t value);

  int n_;
  WidthChooser chooser_;
  Task task_ = nullptr;
  void* context_ = nullptr;
  std::atomic<int> job_threads_{1};  // the threads of the run in progress
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<std::uint32_t> phase_{0};
  alignas(64) std::atomic<int> epoch_sleepers_{0};  // each word has its own, so that a barrier
  alignas(64) std::atomic<int> phase_sleepers_{0};  // wakes nobody while idle workers sleep
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace qv::voice_native_sys
