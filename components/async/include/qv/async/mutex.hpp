// qv/async/mutex.hpp - an asynchronous mutex with first-come, first-served hand-over.
//
// `co_await mutex.lock()` returns a guard that unlocks when it goes away. Waiting tasks get the
// lock strictly in the order they asked for it: unlocking hands it straight to the oldest waiter,
// so a newcomer never jumps the queue. Hold it across awaits only when that is the point.
//
// Lives on: any thread. Must outlive every task waiting on it and every guard.
#pragma once

#include <mutex>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

class Mutex;

// Ownership of a locked Mutex; move-only.
class [[nodiscard]] MutexGuard {
 public:
  MutexGuard() = default;
  MutexGuard(MutexGuard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  MutexGuard& operator=(MutexGuard&& other) noexcept;
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  ~MutexGuard() { unlock(); }

  [[nodiscard]] bool owns_lock() const { return owner_ != nullptr; }
  // Unlocks early; the guard then owns nothing.
  void unlock();

 private:
  friend class Mutex;
  explicit MutexGuard(Mutex* owner) : owner_(owner) {}
  Mutex* owner_ = nullptr;
};

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for the lock. Throws operation_aborted when cancelled before the lock was handed over.
  [[nodiscard]] boost::asio::awaitable<MutexGuard> lock();

 private:
  friend class MutexGuard;
  void unlock();

  std::mutex mutex_;
  bool locked_ = false;
  detail::LinkList waiters_;
};

}  // namespace qv::async
