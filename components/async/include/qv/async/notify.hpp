// qv/async/notify.hpp - a single-permit wake-up signal between tasks.
//
// `notify()` wakes the oldest waiting task; when nobody waits it stores one permit (several calls
// still store only one), which the next `wait()` consumes at once. Usable as a `select` source.
//
// Lives on: any thread. Must outlive every task waiting on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

// What a Notify yields in a select.
struct Notified {};

class Notify {
 public:
  Notify() = default;
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;

  void notify();
  // Returns once a permit is available and takes it. Throws operation_aborted when cancelled.
  [[nodiscard]] boost::asio::awaitable<void> wait();
  // `wait` with a deadline on `clock`: true once a permit is taken, false when `clock` reached
  // `deadline_mono_ms` first. Throws operation_aborted when cancelled.
  [[nodiscard]] boost::asio::awaitable<bool> wait_until(Clock& clock, std::int64_t deadline_mono_ms);
  // `wait` for named threads: blocks until a permit is taken (true) or `until` passes (false).
  bool blocking_wait_until(std::chrono::steady_clock::time_point until);

  friend std::optional<Notified> select_try(Notify& notify) {
    return notify.take_permit() ? std::optional<Notified>(Notified{}) : std::nullopt;
  }
  friend void select_watch(Notify& notify, detail::ReadyLink& link, Notify& signal) { notify.watch(link, signal); }

 private:
  bool take_permit();
  void watch(detail::ReadyLink& link, Notify& signal);

  std::mutex mutex_;
  bool permit_ = false;
  detail::LinkList waiters_;
  detail::LinkList watchers_;
};

}  // namespace qv::async
