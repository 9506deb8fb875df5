// qv/async/thread_condition.cpp - condition waits parked on the caller's mutex and a Clock.
#include "qv/async/thread_condition.hpp"

namespace qv::async {

// Waits on the caller's mutex, which must be held on entry and is held again on return. The waiter
// is queued before the unlock, so a notify_all() made under that mutex cannot be missed.
bool ThreadCondition::wait_until(std::unique_lock<std::mutex>& lock, Clock& clock, std::int64_t deadline_mono_ms) {
  detail::Waiter waiter;
  waiters_.push_back(waiter);
  std::mutex& owner = *lock.mutex();
  lock.unlock();
  const bool woken = clock.park_thread_until(owner, waiter, deadline_mono_ms);
  lock.lock();
  return woken;
}

void ThreadCondition::wait(std::unique_lock<std::mutex>& lock) {
  detail::Waiter waiter;
  waiters_.push_back(waiter);
  std::mutex& owner = *lock.mutex();
  lock.unlock();
  detail::park_thread(owner, waiter);
  lock.lock();
}

// Call with the waiters' mutex held, as it guards the list.
void ThreadCondition::notify_all() { detail::wake_all(waiters_); }

}  // namespace qv::async
