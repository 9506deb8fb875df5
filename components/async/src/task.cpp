// qv/async/task.cpp - aborting, observing and joining a spawned task.
#include "qv/async/task.hpp"

#include <boost/asio/post.hpp>

#include "task_state.hpp"

namespace qv::async {

// Aborts, observes or joins a task through its shared state; an empty handle counts as finished.
// Joiners queue under the lock that finish() takes to set done, so the end cannot slip by between
// test and queueing.
void TaskHandle::abort() const {
  if (!state_) {
    return;
  }
  std::optional<detail::TaskState::Strand> strand;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->done) {
      return;
    }
    // Copied under the lock, because finish() drops the strand.
    strand = state_->strand;
  }
  // The signal belongs to the task's strand; emitting there keeps it off concurrent threads.
  boost::asio::post(*strand, [state = state_] {
    // The task may have ended before this step runs, and its signal is then gone.
    if (state->signal) {
      state->signal->emit(boost::asio::cancellation_type::terminal);
    }
  });
}

bool TaskHandle::done() const {
  if (!state_) {
    return true;
  }
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

boost::asio::awaitable<void> TaskHandle::join() const {
  if (!state_) {
    co_return;
  }
  // Keeps the mutex and the list alive while parked, even if the handle goes away.
  auto state = state_;
  detail::Waiter waiter;
  {
    std::lock_guard lock(state->mutex);
    if (state->done) {
      co_return;
    }
    state->joiners.push_back(waiter);
  }
  co_await detail::park(state->mutex, waiter);
}

void TaskHandle::wait() const {
  if (!state_) {
    return;
  }
  detail::Waiter waiter;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->done) {
      return;
    }
    state_->joiners.push_back(waiter);
  }
  detail::park_thread(state_->mutex, waiter);
}

}  // namespace qv::async
