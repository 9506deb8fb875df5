// qv/local_api/built_once.hpp - a build that runs once, for values made lazily on objects that
// exist per event (a game's copy, its WebSocket message, its actions' JSON).
//
// std::call_once would do, but its first run ends with a futex wake system call on glibc whether
// or not anyone waits, and the event path would pay it for every event and game. The sessions of
// a game all want an entry's value at once, and a build takes microseconds: a caller that finds
// one running spins and yields a little before it sleeps, and the build ends with a wake system
// call only when somebody does sleep (std::atomic's wait and notify).
//
// Lives on: any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

namespace qv::local_api {

class BuiltOnce {
 public:
  // Runs `build` unless a call before it completed one; callers meanwhile wait for it. A build that
  // throws leaves it to the next call, as std::call_once does.
  template <class Build>
  void run(Build&& build) const {
    std::uint32_t state = state_.load(std::memory_order_acquire);
    while (state != kBuilt) {
      if (state == kBuilding) {
        state_.wait(kBuilding, std::memory_order_acquire);
        state = state_.load(std::memory_order_acquire);
        continue;
      }
      if (!state_.compare_exchange_weak(state, kBuilding, std::memory_order_acquire)) continue;
      try {
        std::forward<Build>(build)();
      } catch (...) {
        finish(kUnbuilt);
        throw;
      }
      finish(kBuilt);
      return;
    }
  }

 private:
  static constexpr std::uint32_t kUnbuilt = 0;
  static constexpr std::uint32_t kBuilding = 1;
  static constexpr std::uint32_t kBuilt = 2;

  // notify_all skips the wake when libstdc++'s waiter count, a separate word, reads zero. The
  // store must be a full fence (sequentially consistent) so that read cannot come before the
  // store is seen: a waiter counted in just then would sleep on the old state with no wake.
  void finish(std::uint32_t state) const {
    state_.store(state, std::memory_order_seq_cst);
    state_.notify_all();
  }

  mutable std::atomic<std::uint32_t> state_ = kUnbuilt;
};

}  // namespace qv::local_api
