// qv/async/virtual_clock.cpp - the test clock: sleepers ordered by deadline, woken by advance().
#include "qv/async/virtual_clock.hpp"

namespace qv::async {

struct VirtualClock::Sleeper : detail::Waiter {
  explicit Sleeper(std::int64_t deadline) : deadline_ms(deadline) {}
  std::int64_t deadline_ms;
};

VirtualClock::VirtualClock(std::int64_t wall_ms, std::int64_t mono_ms) : wall_ms_(wall_ms), mono_ms_(mono_ms) {}

std::int64_t VirtualClock::now_ms() const {
  std::lock_guard lock(mutex_);
  return wall_ms_;
}

std::int64_t VirtualClock::mono_ms() const {
  std::lock_guard lock(mutex_);
  return mono_ms_;
}

boost::asio::awaitable<void> VirtualClock::sleep_until(std::int64_t deadline_mono_ms) {
  Sleeper sleeper(deadline_mono_ms);
  {
    std::lock_guard lock(mutex_);
    if (deadline_mono_ms <= mono_ms_) {
      co_return;
    }
    detail::Link* position = sleepers_.front();
    while (position != nullptr && static_cast<Sleeper*>(position)->deadline_ms <= deadline_mono_ms) {
      position = position->next();
    }
    sleepers_.insert_before(position, sleeper);
  }
  co_await detail::park(mutex_, sleeper);
}

void VirtualClock::advance(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  if (ms > 0) {
    wall_ms_ += ms;
    mono_ms_ += ms;
  }
  while (detail::Link* front = sleepers_.front()) {
    auto& sleeper = static_cast<Sleeper&>(*front);
    if (sleeper.deadline_ms > mono_ms_) {
      break;
    }
    detail::wake(sleeper);
  }
}

void VirtualClock::set_wall(std::int64_t wall_ms) {
  std::lock_guard lock(mutex_);
  wall_ms_ = wall_ms;
}

std::size_t VirtualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const detail::Link* link = sleepers_.front(); link != nullptr; link = link->next()) {
    ++count;
  }
  return count;
}

std::optional<std::int64_t> VirtualClock::next_deadline_ms() const {
  std::lock_guard lock(mutex_);
  if (sleepers_.empty()) {
    return std::nullopt;
  }
  return static_cast<const Sleeper*>(sleepers_.front())->deadline_ms;
}

}  // namespace qv::async
