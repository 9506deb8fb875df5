// qv/async/virtual_clock.cpp - the test clock: sleepers ordered by deadline, woken by advance().
#include "qv/async/virtual_clock.hpp"

#include <chrono>

namespace qv::async {

struct VirtualClock::Sleeper : detail::Waiter {
  explicit Sleeper(std::int64_t deadline) : deadline_ms(deadline) {}
  std::int64_t deadline_ms;
};

// A parked thread's registration: the owner's lock and waiter that `advance` wakes at the deadline.
struct VirtualClock::ThreadAlarm : detail::Link {
  ThreadAlarm(std::int64_t deadline, std::mutex& owner_mutex, detail::Waiter& parked)
      : deadline_ms(deadline), owner(owner_mutex), waiter(parked) {}
  std::int64_t deadline_ms;
  std::mutex& owner;
  detail::Waiter& waiter;
  bool fired = false;
};

namespace {

template <class Node>
void insert_by_deadline(detail::LinkList& list, Node& node) {
  detail::Link* position = list.front();
  while (position != nullptr && static_cast<Node*>(position)->deadline_ms <= node.deadline_ms) {
    position = position->next();
  }
  list.insert_before(position, node);
}

std::size_t count_links(const detail::LinkList& list) {
  std::size_t count = 0;
  for (const detail::Link* link = list.front(); link != nullptr; link = link->next()) {
    ++count;
  }
  return count;
}

}  // namespace

// Clock's lock held. An alarm whose thread was woken by its owner stays linked until that thread
// runs again; it no longer counts as parked.
std::size_t VirtualClock::parked_threads() const {
  std::size_t count = 0;
  for (const detail::Link* link = thread_alarms_.front(); link != nullptr; link = link->next()) {
    const auto& alarm = static_cast<const ThreadAlarm&>(*link);
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      ++count;
    }
  }
  return count;
}

VirtualClock::VirtualClock(std::int64_t wall_ms, std::int64_t mono_ms) : wall_ms_(wall_ms), mono_ms_(mono_ms) {}

std::int64_t VirtualClock::now_ms() const { return wall_ms_.load(); }

std::int64_t VirtualClock::mono_ms() const { return mono_ms_.load(); }

boost::asio::awaitable<void> VirtualClock::sleep_until(std::int64_t deadline_mono_ms) {
  Sleeper sleeper(deadline_mono_ms);
  {
    std::lock_guard lock(mutex_);
    if (deadline_mono_ms <= mono_ms_) {
      co_return;
    }
    insert_by_deadline(sleepers_, sleeper);
  }
  co_await detail::park(mutex_, sleeper);
}

bool VirtualClock::park_thread_until(std::mutex& owner, detail::Waiter& waiter, std::int64_t deadline_mono_ms) {
  ThreadAlarm alarm(deadline_mono_ms, owner, waiter);
  bool armed = false;
  {
    std::lock_guard lock(mutex_);
    if (deadline_mono_ms > mono_ms_) {
      insert_by_deadline(thread_alarms_, alarm);
      armed = true;
    }
  }
  if (!armed) {
    std::lock_guard lock(owner);
    if (waiter.done()) {
      return true;
    }
    if (waiter.linked()) {
      waiter.list()->erase(waiter);
    }
    return false;
  }
  parked_.notify_all();
  detail::park_thread(owner, waiter);
  std::lock_guard lock(mutex_);
  if (alarm.linked()) {
    thread_alarms_.erase(alarm);
  }
  return !alarm.fired;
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
  // Lock order: the clock, then a parked thread's owner; a thread never holds its owner's lock
  // while it registers with the clock.
  while (detail::Link* front = thread_alarms_.front()) {
    auto& alarm = static_cast<ThreadAlarm&>(*front);
    if (alarm.deadline_ms > mono_ms_) {
      break;
    }
    thread_alarms_.erase(alarm);
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      alarm.fired = true;
      detail::wake(alarm.waiter);
    }
  }
}

void VirtualClock::set_wall(std::int64_t wall_ms) {
  std::lock_guard lock(mutex_);
  wall_ms_ = wall_ms;
}

std::size_t VirtualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return count_links(sleepers_);
}

std::size_t VirtualClock::thread_sleepers() const {
  std::lock_guard lock(mutex_);
  return parked_threads();
}

std::optional<std::int64_t> VirtualClock::next_thread_deadline_ms() const {
  std::lock_guard lock(mutex_);
  for (const detail::Link* link = thread_alarms_.front(); link != nullptr; link = link->next()) {
    const auto& alarm = static_cast<const ThreadAlarm&>(*link);
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      return alarm.deadline_ms;
    }
  }
  return std::nullopt;
}

bool VirtualClock::wait_for_thread_sleepers(std::size_t count, std::int64_t real_timeout_ms) const {
  std::unique_lock lock(mutex_);
  return parked_.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                          [&] { return parked_threads() >= count; });
}

std::optional<std::int64_t> VirtualClock::next_deadline_ms() const {
  std::lock_guard lock(mutex_);
  if (sleepers_.empty()) {
    return std::nullopt;
  }
  return static_cast<const Sleeper*>(sleepers_.front())->deadline_ms;
}

}  // namespace qv::async
