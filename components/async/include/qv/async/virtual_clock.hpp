// qv/async/virtual_clock.hpp - a clock for tests whose time moves only when the test says so.
//
// `advance(ms)` moves wall and monotonic time forward together and wakes every sleeper that is
// now due, earliest deadline first (equal deadlines in the order they went to sleep); woken tasks
// run when their executor next runs. A sleeper that goes back to sleep waits for the next
// `advance`. `set_wall(ms)` changes wall time only and wakes nobody. A 30 s back-off is tested in
// microseconds, and no test ever sleeps.
//
// Lives on: any thread.
#pragma once

#include <cstddef>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "qv/async/clock.hpp"
#include "qv/async/detail/alarm.hpp"
#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::int64_t wall_ms = 0, std::int64_t mono_ms = 0);

  [[nodiscard]] std::int64_t now_ms() const override;
  [[nodiscard]] std::int64_t mono_ms() const override;
  [[nodiscard]] boost::asio::awaitable<void> sleep_until(std::int64_t deadline_mono_ms) override;
  [[nodiscard]] boost::asio::awaitable<bool> park_until(std::mutex& owner, detail::Waiter& waiter,
                                                        std::int64_t deadline_mono_ms) override;
  [[nodiscard]] bool park_thread_until(std::mutex& owner, detail::Waiter& waiter,
                                       std::int64_t deadline_mono_ms) override;

  // Moves both clocks forward by `ms` (negative counts as zero) and wakes the sleepers now due.
  void advance(std::int64_t ms);
  void set_wall(std::int64_t wall_ms);

  // How many tasks are asleep (sleeping, or parked until a deadline and not yet woken), and the
  // earliest deadline among them.
  [[nodiscard]] std::size_t sleepers() const;
  [[nodiscard]] std::optional<std::int64_t> next_deadline_ms() const;

  // Threads parked on the clock and not yet woken by it, and the earliest of their deadlines.
  [[nodiscard]] std::size_t thread_sleepers() const;
  [[nodiscard]] std::optional<std::int64_t> next_thread_deadline_ms() const;
  // Blocks until at least `count` threads are parked on the clock; false if that has not happened
  // within `real_timeout_ms` of real time (a safety net so a broken test fails instead of hanging).
  [[nodiscard]] bool wait_for_thread_sleepers(std::size_t count, std::int64_t real_timeout_ms = 10'000) const;

 private:
  struct Sleeper;

  // Clock's lock held: the alarms of `list` whose waiter is not woken yet, and the first of them.
  [[nodiscard]] static std::size_t armed(const detail::LinkList& list);
  [[nodiscard]] static const detail::Alarm* first_armed(const detail::LinkList& list);
  // Clock's lock held: wakes the sleepers and the tasks' alarms now due, earliest first.
  void wake_due_tasks();

  mutable std::mutex mutex_;
  mutable std::condition_variable parked_;
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> mono_ms_;
  std::uint64_t next_order_ = 0;    // tells equal deadlines apart: the earlier sleep wakes first
  detail::LinkList sleepers_;       // ordered by deadline
  detail::LinkList task_alarms_;    // of coroutines parked until a deadline, ordered by deadline
  detail::LinkList thread_alarms_;  // ordered by deadline
};

}  // namespace qv::async
