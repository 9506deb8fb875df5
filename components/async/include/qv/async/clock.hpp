// qv/async/clock.hpp - injected time: wall clock, monotonic clock and awaitable sleeps.
//
// Code takes a `Clock&` instead of reading the system clocks, so tests drive a `VirtualClock`.
// Wall time is Unix milliseconds (stored times, deadlines sent to peers); monotonic time is
// milliseconds from an arbitrary start (timeouts, queue timing). Sleeps honour task
// cancellation: a cancelled sleep throws boost::system::system_error (operation_aborted).
// Named threads wait on the same clock: `park_thread_until` is the timed park that the blocking
// channel ends (`blocking_recv_until`, `ThreadCondition::wait_until`) build on, and
// `sleep_thread_until` blocks a thread; on a `VirtualClock` they end when a test advances it.
// `park_until` is the coroutines' timed park, which a select's deadline builds on.
//
// Lives on: any thread (implementations are safe to share). Must outlive every sleeping task.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

namespace qv::async {

namespace detail {
class Waiter;
}

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time, Unix milliseconds (UTC).
  [[nodiscard]] virtual std::int64_t now_ms() const = 0;
  // Monotonic time in milliseconds; never goes back.
  [[nodiscard]] virtual std::int64_t mono_ms() const = 0;
  // Returns once `mono_ms() >= deadline_mono_ms`; at once when that time has passed.
  [[nodiscard]] virtual boost::asio::awaitable<void> sleep_until(std::int64_t deadline_mono_ms) = 0;
  // Suspends the calling coroutine until `waiter` is woken (true) or `mono_ms() >= deadline_mono_ms`
  // (false, the waiter then unlinked). The waiter must already be linked into its owner's list
  // under `owner` (or already woken). A wait that ends with a wake and the deadline together
  // counts as woken. Throws operation_aborted when the task is cancelled before either.
  [[nodiscard]] virtual boost::asio::awaitable<bool> park_until(std::mutex& owner, detail::Waiter& waiter,
                                                                std::int64_t deadline_mono_ms) = 0;
  // Blocks the calling thread until `waiter` is woken or `mono_ms() >= deadline_mono_ms`. The
  // waiter must already be linked into its owner's list under `owner` (or already woken). True
  // when it was woken; false at the deadline, the waiter then unlinked. Never on a runtime worker.
  [[nodiscard]] virtual bool park_thread_until(std::mutex& owner, detail::Waiter& waiter,
                                               std::int64_t deadline_mono_ms) = 0;

  // Sleeps `duration_ms` of monotonic time (negative counts as zero).
  [[nodiscard]] boost::asio::awaitable<void> sleep_for(std::int64_t duration_ms);
  // Blocks the calling thread until `mono_ms() >= deadline_mono_ms`.
  void sleep_thread_until(std::int64_t deadline_mono_ms);
  void sleep_thread_for(std::int64_t duration_ms);
  // `mono_ms() + duration_ms`, negative durations counting as zero and saturating at the top.
  [[nodiscard]] std::int64_t mono_deadline(std::int64_t duration_ms) const;
};

// The system's clocks. Sleeps use a timer on the awaiting task's executor. A coroutine parked
// until a deadline arms an alarm instead, which a thread of the clock's own ("clock-alarms",
// started with the first such park) fires at the deadline: a wake by anything else then costs no
// timer operation, and the coroutines one wake or one deadline ends are handed off together.
class SystemClock final : public Clock {
 public:
  SystemClock();
  ~SystemClock() override;  // ends the alarm thread; no coroutine may still be parked on the clock
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  [[nodiscard]] std::int64_t now_ms() const override;
  [[nodiscard]] std::int64_t mono_ms() const override;
  [[nodiscard]] boost::asio::awaitable<void> sleep_until(std::int64_t deadline_mono_ms) override;
  [[nodiscard]] boost::asio::awaitable<bool> park_until(std::mutex& owner, detail::Waiter& waiter,
                                                        std::int64_t deadline_mono_ms) override;
  [[nodiscard]] bool park_thread_until(std::mutex& owner, detail::Waiter& waiter,
                                       std::int64_t deadline_mono_ms) override;

 private:
  struct Alarms;
  std::unique_ptr<Alarms> alarms_;
};

}  // namespace qv::async
