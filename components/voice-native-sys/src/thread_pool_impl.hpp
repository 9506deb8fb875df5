// qv/voice_native_sys/thread_pool_impl.hpp - the backend's persistent worker threads.
//
// run() executes a task on the pool's active threads (the caller is thread 0). The task's work
// is handed out in chunks (handout()): the threads that are running take it all, and a worker
// that has not woken by the time the work is done stays out of the run. run() returns once the
// caller's task is done and every worker that joined the run has left it. Waiting threads spin
// briefly (work arrives in quick succession during a synthesis) and then sleep on the atomic
// word. How many threads a run wakes is the WidthChooser's pick from the work the runs got done
// per second of their time. Which threads take part never changes what a task computes: every
// chunk is computed the same way whichever thread takes it.
// Lives on: the thread that owns the backend; workers are named "voice-cpu-<i>".
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "chunk_handout_impl.hpp"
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
  // The threads the next run() wakes, 1 to size(); a task sizes per-thread scratch by it.
  [[nodiscard]] int active() const { return chooser_.width(); }
  // `work` is the task's amount of work in units of the caller's choice (the same units for
  // every run) and `what` a signature of what it computes; from them the pool judges how many
  // threads get the most done (see WidthChooser).
  void run(Task task, void* context, double work, std::uint64_t what);
  // The chunks of the run in progress, reset at the start of each run.
  [[nodiscard]] ChunkHandout& handout() { return handout_; }

 private:
  void worker_main(int ith);
  // Joins the run of `epoch` unless it is over; false when it is.
  bool join(std::uint32_t epoch);
  void leave();

  int n_;
  WidthChooser chooser_;
  ChunkHandout handout_;
  Task task_ = nullptr;
  void* context_ = nullptr;
  std::atomic<int> job_threads_{1};  // the threads woken for the run in progress
  alignas(64) std::atomic<std::uint32_t> epoch_{0};
  // epoch << 32 | kClosed once the run is over | the workers inside it.
  alignas(64) std::atomic<std::uint64_t> inside_{0};
  alignas(64) std::atomic<int> epoch_sleepers_{0};
  alignas(64) std::atomic<int> inside_sleepers_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace qv::voice_native_sys
