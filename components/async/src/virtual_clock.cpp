// qv/async/virtual_clock.cpp - the test clock: sleepers ordered by deadline, woken by advance().
#include "qv/async/virtual_clock.hpp"

#include <chrono>
#include <utility>

namespace qv::async {

// Simulates a clock whose monotonic time moves only in advance(). Coroutine sleeps, timed parks of
// coroutines and timed parks of threads wait in three lists ordered by deadline, all under one
// mutex. advance() moves the time first and then wakes what is due, while the counts and next
// deadlines let a test see who is parked before it moves on.
struct VirtualClock::Sleeper : detail::Waiter {
  Sleeper(std::int64_t deadline, std::uint64_t place) : deadline_ms(deadline), order(place) {}
  std::int64_t deadline_ms;
  std::uint64_t order;
};

namespace {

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
    const auto& alarm = static_cast<const detail::Alarm&>(*link);
    // The owner's lock guards done(), since the owner may wake its waiter at any moment without
    // the clock's lock.
    std::lock_guard owner(alarm.owner);
    if (!alarm.waiter.done()) {
      ++count;
    }
  }
  return count;
}

const detail::Alarm* VirtualClock::first_armed(const detail::LinkList& list) {
  for (const detail::Link* link = list.front(); link != nullptr; link = link->next()) {
    const auto& alarm = static_cast<const detail::Alarm&>(*link);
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
  // Tested under the lock that advance() holds, so time cannot pass the deadline between this test
  // and the insertion.
  if (deadline_mono_ms <= mono_ms_) {
    co_return;
  }
  Sleeper sleeper(deadline_mono_ms, next_order_++);
  detail::insert_by_deadline(sleepers_, sleeper);
  lock.unlock();
  co_await detail::park(mutex_, sleeper);
}

boost::asio::awaitable<bool> VirtualClock::park_until(std::mutex& owner, detail::Waiter& waiter,
                                                      std::int64_t deadline_mono_ms) {
  std::unique_lock lock(mutex_);
  if (deadline_mono_ms <= mono_ms_) {
    // Nothing is armed yet, so the clock's lock is released before settling takes the owner's.
    lock.unlock();
    co_return detail::settle_at_deadline(owner, waiter);
  }
  detail::Alarm alarm(deadline_mono_ms, next_order_++, owner, waiter);
  detail::insert_by_deadline(task_alarms_, alarm);
  lock.unlock();
  // Unlinks the alarm on the way out, also when a cancelled park throws, so the list does not keep
  // a pointer into a dead frame.
  detail::AlarmGuard guard(mutex_, alarm);
  co_await detail::park(owner, waiter);
  co_return !guard.fired();
}

bool VirtualClock::park_thread_until(std::mutex& owner, detail::Waiter& waiter, std::int64_t deadline_mono_ms) {
  std::unique_lock lock(mutex_);
  if (deadline_mono_ms <= mono_ms_) {
    lock.unlock();
    return detail::settle_at_deadline(owner, waiter);
  }
  detail::Alarm alarm(deadline_mono_ms, next_order_++, owner, waiter);
  detail::insert_by_deadline(thread_alarms_, alarm);
  lock.unlock();
  // Makes wait_for_thread_sleepers() count again, now that this alarm is in the list.
  parked_.notify_all();
  detail::AlarmGuard guard(mutex_, alarm);
  detail::park_thread(owner, waiter);
  return !guard.fired();
}

void VirtualClock::wake_due_tasks() {
  for (;;) {
    auto* sleeper = static_cast<Sleeper*>(sleepers_.front());
    auto* alarm = static_cast<detail::Alarm*>(task_alarms_.front());
    if (sleeper != nullptr && sleeper->deadline_ms > mono_ms_) sleeper = nullptr;
    if (alarm != nullptr && alarm->deadline_ms > mono_ms_) alarm = nullptr;
    if (sleeper == nullptr && alarm == nullptr) return;
    // Merges both lists by deadline, then by registration order: a sleeper at (100, 4) goes before
    // an alarm at (100, 7), but an alarm at (90, 9) goes before both.
    if (alarm == nullptr ||
        (sleeper != nullptr && std::pair(sleeper->deadline_ms, sleeper->order) < std::pair(alarm->deadline_ms, alarm->order))) {
      detail::wake(*sleeper);
      continue;
    }
    detail::fire(*alarm);
  }
}

void VirtualClock::advance(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // A zero or negative step leaves the time alone but still wakes what is already due.
  if (ms > 0) {
    wall_ms_ += ms;
    mono_ms_ += ms;
  }
  // Tasks come before threads, whatever their deadlines: from time 0, advance(100) wakes a task
  // due at 80 before a thread due at 30.
  wake_due_tasks();
  // Lock order: the clock, then a parked thread's or task's owner; neither holds its owner's lock
  // while it registers with the clock.
  while (detail::Link* front = thread_alarms_.front()) {
    auto& alarm = static_cast<detail::Alarm&>(*front);
    if (alarm.deadline_ms > mono_ms_) {
      break;
    }
    detail::fire(alarm);
  }
}

void VirtualClock::set_wall(std::int64_t wall_ms) {
  std::lock_guard lock(mutex_);
  // Only the wall time jumps, forwards or back; deadlines are monotonic, so nobody is woken.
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
  if (const detail::Alarm* alarm = first_armed(thread_alarms_)) {
    return alarm->deadline_ms;
  }
  return std::nullopt;
}

bool VirtualClock::wait_for_thread_sleepers(std::size_t count, std::int64_t real_timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The timeout runs in real time, because virtual time may stand still meanwhile; the result is
  // false if too few threads have parked by then.
  return parked_.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                          [&] { return armed(thread_alarms_) >= count; });
}

std::optional<std::int64_t> VirtualClock::next_deadline_ms() const {
  std::lock_guard lock(mutex_);
  std::optional<std::int64_t> next;
  if (!sleepers_.empty()) {
    next = static_cast<const Sleeper*>(sleepers_.front())->deadline_ms;
  }
  // Alarms already woken by their owner are passed over: with a sleeper at 500 and alarms at 200
  // (woken) and 300, the result is 300.
  if (const detail::Alarm* alarm = first_armed(task_alarms_); alarm != nullptr && (!next || alarm->deadline_ms < *next)) {
    next = alarm->deadline_ms;
  }
  return next;
}

}  // namespace qv::async
