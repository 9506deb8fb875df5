// qv/keys_inject/live_input.hpp - the handle that owns the input worker thread and its queue.
//
// `spawn_live_input` starts the thread "live-input" over a bounded queue of kInputQueueCapacity
// jobs. `submit` never waits: a full queue or a gone thread is answered at once. `flush` drops the
// queued jobs and stops the running one; `cancel` only stops the running one. Destroying the handle
// flushes, closes the queue, joins the thread and releases whatever is still held. `flush_input`
// does what `flush` does from any other thread.
//
// Lives on: the owner's thread ("live-plan"); the worker runs on "live-input".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "qv/async/queue.hpp"
#include "qv/keys_inject/input_job.hpp"
#include "qv/keys_inject/input_shared.hpp"
#include "qv/keys_inject/worker_clock.hpp"

namespace qv::keys_inject {

inline constexpr std::size_t kInputQueueCapacity = 8;

enum class Submit : std::uint8_t { Accepted, Full, Closed };

class LiveInput {
 public:
  LiveInput(std::shared_ptr<InputShared> shared, async::QueueSender<InputJob> jobs, std::jthread thread);
  LiveInput(LiveInput&&) noexcept = default;
  LiveInput& operator=(LiveInput&&) = delete;
  ~LiveInput();

  // Stamps the job with the current flush generation and offers it to the queue.
  [[nodiscard]] Submit submit(InputJob job);
  void cancel();
  void flush();
  // The state shared with the worker, so that another thread can flush it (`flush_input`) while
  // the owner is busy.
  [[nodiscard]] std::shared_ptr<InputShared> shared() const { return shared_; }

 private:
  std::shared_ptr<InputShared> shared_;
  async::QueueSender<InputJob> jobs_;
  std::jthread thread_;
};

// Drops the queued jobs and stops the running one, releasing what it holds; safe from any thread.
void flush_input(InputShared& shared);

// The thread asks for real-time scheduling (SCHED_FIFO) and runs without it where that is not
// allowed. Fails with the system's text when the thread cannot be started.
[[nodiscard]] std::expected<LiveInput, std::string> spawn_live_input(std::unique_ptr<InputBackend> backend,
                                                                   InputReports reports,
                                                                   std::shared_ptr<WorkerClock> clock);

}  // namespace qv::keys_inject
