// qv/async/task.hpp - the handle of a task started by Runtime::spawn.
//
// A long-lived concern is one task; whoever started it keeps the handle and stops it with
// `abort()`, which cancels the task's current and every later await (they throw
// operation_aborted, so the task unwinds). Dropping the handle does not stop the task.
//
// Lives on: any thread; copies share one task.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

namespace qv::async {

namespace detail {
struct TaskState;
}

class TaskHandle {
 public:
  TaskHandle() = default;  // refers to no task: done() is true
  explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

  // Requests cancellation and returns at once; no effect once the task is done.
  void abort() const;
  // True once the task has finished, however it ended.
  [[nodiscard]] bool done() const;
  // Waits until the task has finished. Throws operation_aborted when the awaiting task is cancelled.
  [[nodiscard]] boost::asio::awaitable<void> join() const;
  // `join` for plain threads (start-up and shut-down code); never call it on a runtime worker.
  void wait() const;

 private:
  std::shared_ptr<detail::TaskState> state_;
};

}  // namespace qv::async
