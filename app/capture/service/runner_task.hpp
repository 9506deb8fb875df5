// capture/service/runner_task.hpp - the handle of one capture runner task.
//
// `spawn` starts the runner on a strand of `executor`. The handle tells whether the task has
// ended, waits for its end with a time bound on the injected clock, hands over the final snapshot
// the runner returned (nothing when it failed or was aborted) and aborts it; an aborted runner
// unwinds at its next wait and drops its Chrome, which kills the process. A runner that fails
// other than by being aborted writes "capture.runner.failed" (error; error). Copies share one task.
//
// Lives on: any task; the completion is recorded under a short lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

class RunnerTask {
 public:
  [[nodiscard]] static RunnerTask spawn(const boost::asio::any_io_executor& executor,
                                        boost::asio::awaitable<tiktok_capture::CaptureStatus> runner);

  [[nodiscard]] bool done() const;
  // True once the task has ended; false when `limit_ms` passed first. One waiter at a time.
  [[nodiscard]] boost::asio::awaitable<bool> wait_for(async::Clock& clock, std::int64_t limit_ms) const;
  [[nodiscard]] std::optional<tiktok_capture::CaptureStatus> result() const;
  // Cancels the task; it ends at its next wait.
  void abort() const;

  struct State;

 private:
  explicit RunnerTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace qv::app::capture
