// qv/async/mutex.cpp - the asynchronous FIFO mutex.
#include "qv/async/mutex.hpp"

namespace qv::async {

// Queues coroutines in arrival order and passes the lock straight to the first waiter. Since
// locked_ stays true across that hand-over, a newcomer cannot slip in between, and a guard gives
// up its ownership once, because unlock() empties it first.
MutexGuard& MutexGuard::operator=(MutexGuard&& other) noexcept {
  if (this != &other) {
    unlock();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void MutexGuard::unlock() {
  if (Mutex* owner = std::exchange(owner_, nullptr)) {
    owner->unlock();
  }
}

boost::asio::awaitable<MutexGuard> Mutex::lock() {
  detail::Waiter waiter;
  {
    std::lock_guard lock(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return MutexGuard(this);
    }
    waiters_.push_back(waiter);
  }
  co_await detail::park(mutex_, waiter);
  co_return MutexGuard(this);  // handed over by unlock(); locked_ stayed true
}

void Mutex::unlock() {
  detail::HandOffLock lock(mutex_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // locked_ is left true on purpose: the woken lock() builds its guard without testing it again.
  detail::wake(static_cast<detail::Waiter&>(*waiters_.front()));
}

}  // namespace qv::async
