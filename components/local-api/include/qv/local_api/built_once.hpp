// qv/local_api/built_once.hpp - a build that runs once, for values made lazily on objects that
// exist per event (a game's copy, its WebSocket message, its actions' JSON).
//
// std::call_once would do, but its first run ends with a futex wake system call on glibc whether
// or not anyone waits, and the event path would pay it for every event and game.
//
// Lives on: any thread.
#pragma once
#include <atomic>
#include <mutex>
#include <utility>

namespace qv::local_api {

class BuiltOnce {
 public:
  // Runs `build` unless a call before it completed one; callers meanwhile wait for it. A build that
  // throws leaves it to the next call, as std::call_once does.
  template <class Build>
  void run(Build&& build) const {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<Build>(build)();
    done_.store(true, std::memory_order_release);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<bool> done_ = false;
};

}  // namespace qv::local_api
