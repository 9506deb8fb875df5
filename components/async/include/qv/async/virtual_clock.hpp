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
#include <cstdint>
#include <mutex>
#include <optional>

#include "qv/async/clock.hpp"
#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::int64_t wall_ms = 0, std::int64_t mono_ms = 0);

  [[nodiscard]] std::int64_t now_ms() const override;
  [[nodiscard]] std::int64_t mono_ms() const override;
  [[nodiscard]] boost::asio::awaitable<void> sleep_until(std::int64_t deadline_mono_ms) override;

  // Moves both clocks forward by `ms` (negative counts as zero) and wakes the sleepers now due.
  void advance(std::int64_t ms);
  void set_wall(std::int64_t wall_ms);

  // How many tasks are asleep, and the earliest deadline among them.
  [[nodiscard]] std::size_t sleepers() const;
  [[nodiscard]] std::optional<std::int64_t> next_deadline_ms() const;

 private:
  struct Sleeper;

  mutable std::mutex mutex_;
  std::int64_t wall_ms_;
  std::int64_t mono_ms_;
  detail::LinkList sleepers_;  // ordered by deadline
};

}  // namespace qv::async
