// qv/async/virtual_clock.cpp - the test clock: sleepers ordered by deadline, woken by advance().
#include "qv/async/virtual_clock.hpp"

#include <chrono>
#include <utility>

namespace qv::async {

struct VirtualClock::Sleeper : detail::Waiter {
  Sleeper(std::int64_t deadline, std::uint64_t place) : deadline_ms(deadline), order(place) {}
  std::int64_t deadline_ms;
  std::uint64_t order;
};

// A parked thread's or task's registration: the owner's lock and waiter that `advance` wakes at
// the deadline.
struct VirtualClock::Alarm : detail::Link {
  Alarm(std::int64_t deadline, std::uint64_t place, std::mutex& owner_mutex, detail::Waiter& parked)
      : deadline_ms(deadline), order(place), owner(owner_mutex), waiter(parked) {}
  std::int64_t deadline_ms;
  std::uint64_t order;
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

// An alarm whose waiter was woken by its owner stays linked until its thread or task runs again;
// it no longer counts as parked.
std::size_t VirtualClock::armed(const detail::LinkList& list) {
  std::size_t count = 0;
  for (const detail::Link* link = list.front(); link != nullptr; link = link->next()) {
    const auto& alarm = static_cast<const Alarm&>(*link);
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      ++count;
    }
  }
  return count;
}

const VirtualClock::Alarm* VirtualClock::first_armed(const detail::LinkList& list) {
  for (const detail::Link* link = list.front(); link != nullptr; link = link->next()) {
    const auto& alarm = static_cast<const Alarm&>(*link);
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      return &alarm;
    }
  }
  return nullptr;
}

VirtualClock::VirtualClock(std::int64_t wall_ms, std::int64_t mono_ms) : wall_ms_(wall_ms), mono_ms_(mono_ms) {}

std::int64_t VirtualClock::now_ms() const { return wall_ms_.load(); }

std::int64_t VirtualClock::mono_ms() const { return mono_ms_.load(); }

boost::asio::awaitable<void> VirtualClock::sleep_until(std::int64_t deadline_mono_ms) {
  std::unique_lock lock(mutex_);
  if (deadline_mono_ms <= mono_ms_) {
    co_return;
  }
  Sleeper sleeper(deadline_mono_ms, next_order_++);
  insert_by_deadline(sleepers_, sleeper);
  lock.unlock();
  co_await detail::park(mutex_, sleeper);
}

boost::asio::awaitable<bool> VirtualClock::park_until(std::mutex& owner, detail::Waiter& waiter,
                                                      std::int64_t deadline_mono_ms) {
  std::unique_lock lock(mutex_);
  if (deadline_mono_ms <= mono_ms_) {
    lock.unlock();
    std::lock_guard parked(owner);
    if (!waiter.done() && waiter.linked()) {
      waiter.list()->erase(waiter);
    }
    co_return waiter.done();
  }
  Alarm alarm(deadline_mono_ms, next_order_++, owner, waiter);
  insert_by_deadline(task_alarms_, alarm);
  lock.unlock();
  // The alarm leaves the clock on every way out: woken, at the deadline, cancelled or destroyed.
  struct Disarm {
    std::mutex& mutex;
    Alarm& alarm;
    bool disarmed = false;
    // True when the clock woke the task (the deadline came before any other wake).
    bool fired() {
      std::lock_guard clock(mutex);
      if (alarm.linked()) {
        alarm.list()->erase(alarm);
      }
      disarmed = true;
      return alarm.fired;
    }
    ~Disarm() {
      if (!disarmed) {
        static_cast<void>(fired());
      }
    }
  } disarm{mutex_, alarm};
  co_await detail::park(owner, waiter);
  co_return !disarm.fired();
}

bool VirtualClock::park_thread_until(std::mutex& owner, detail::Waiter& waiter, std::int64_t deadline_mono_ms) {
  std::unique_lock lock(mutex_);
  if (deadline_mono_ms <= mono_ms_) {
    lock.unlock();
    std::lock_guard parked(owner);
    if (waiter.done()) {
      return true;
    }
    if (waiter.linked()) {
      waiter.list()->erase(waiter);
    }
    return false;
  }
  Alarm alarm(deadline_mono_ms, next_order_++, owner, waiter);
  insert_by_deadline(thread_alarms_, alarm);
  lock.unlock();
  parked_.notify_all();
  detail::park_thread(owner, waiter);
  lock.lock();
  if (alarm.linked()) {
    thread_alarms_.erase(alarm);
  }
  return !alarm.fired;
}

void VirtualClock::wake_due_tasks() {
  for (;;) {
    auto* sleeper = static_cast<Sleeper*>(sleepers_.front());
    auto* alarm = static_cast<Alarm*>(task_alarms_.front());
    if (sleeper != nullptr && sleeper->deadline_ms > mono_ms_) sleeper = nullptr;
    if (alarm != nullptr && alarm->deadline_ms > mono_ms_) alarm = nullptr;
    if (sleeper == nullptr && alarm == nullptr) return;
    if (alarm == nullptr ||
        (sleeper != nullptr && std::pair(sleeper->deadline_ms, sleeper->order) < std::pair(alarm->deadline_ms, alarm->order))) {
      detail::wake(*sleeper);
      continue;
    }
    task_alarms_.erase(*alarm);
    std::lock_guard owner(alarm->owner);
    if (!alarm->waiter.done()) {
      alarm->fired = true;
      detail::wake(alarm->waiter);
    }
  }
}

void VirtualClock::advance(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  if (ms > 0) {
    wall_ms_ += ms;
    mono_ms_ += ms;
  }
  wake_due_tasks();
  // Lock order: the clock, then a parked thread's or task's owner; neither holds its owner's lock
  // while it registers with the clock.
  while (detail::Link* front = thread_alarms_.front()) {
    auto& alarm = static_cast<Alarm&>(*front);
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
  return count_links(sleepers_) + armed(task_alarms_);
}

std::size_t VirtualClock::thread_sleepers() const {
  std::lock_guard lock(mutex_);
  return armed(thread_alarms_);
}

std::optional<std::int64_t> VirtualClock::next_thread_deadline_ms() const {
  std::lock_guard lock(mutex_);
  if (const Alarm* alarm = first_armed(thread_alarms_)) {
    return alarm->deadline_ms;
  }
  return std::nullopt;
}

bool VirtualClock::wait_for_thread_sleepers(std::size_t count, std::int64_t real_timeout_ms) const {
  std::unique_lock lock(mutex_);
  return parked_.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                          [&] { return armed(thread_alarms_) >= count; });
}

std::optional<std::int64_t> VirtualClock::next_deadline_ms() const {
  std::lock_guard lock(mutex_);
  std::optional<std::int64_t> next;
  if (!sleepers_.empty()) {
    next = static_cast<const Sleeper*>(sleepers_.front())->deadline_ms;
  }
  if (const Alarm* alarm = first_armed(task_alarms_); alarm != nullptr && (!next || alarm->deadline_ms < *next)) {
    next = alarm->deadline_ms;
  }
  return next;
}

}  // namespace qv::async
