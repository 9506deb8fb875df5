// qv/async/thread_condition.hpp - a condition variable for named threads whose timeouts follow a Clock.
//
// `ThreadCondition` stands where std::condition_variable would, for state guarded by a plain
// std::mutex of the caller: `wait_until(lock, clock, deadline)` releases the lock, blocks until
// `notify_all` or the clock's deadline, and takes the lock again. On a `VirtualClock` a timed wait
// ends only when the test advances the clock, so a 10 ms poll or a 3 s hold is tested without
// sleeping. As with any condition variable the waiter looks at its state again after every return.
//
// Lives on: any thread; every call is made holding the mutex that guards the waited-on state.
#pragma once

#include <cstdint>
#include <mutex>

#include "qv/async/clock.hpp"
#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

class ThreadCondition {
 public:
  ThreadCondition() = default;
  ThreadCondition(const ThreadCondition&) = delete;
  ThreadCondition& operator=(const ThreadCondition&) = delete;

  // `lock` holds the guarding mutex. True when notified, false at the deadline.
  bool wait_until(std::unique_lock<std::mutex>& lock, Clock& clock, std::int64_t deadline_mono_ms);
  // Waits without a deadline.
  void wait(std::unique_lock<std::mutex>& lock);
  // Guarding mutex held: wakes every waiting thread.
  void notify_all();

 private:
  detail::LinkList waiters_;
};

}  // namespace qv::async
