// qv/async/alarm.cpp - firing and taking out the alarms of timed parks.
#include "qv/async/detail/alarm.hpp"

namespace qv::async::detail {

// Ends a timed park from the clock's side or the waiter's. Both sides touch the alarm's link under
// the clock's mutex, so only one of them unlinks it.
void fire(Alarm& alarm) {
  alarm.list()->erase(alarm);
  std::lock_guard owner(alarm.owner);
  if (!alarm.waiter.done()) {
    alarm.fired = true;
    wake(alarm.waiter);
  }
}

bool settle_at_deadline(std::mutex& owner, Waiter& waiter) {
  std::lock_guard lock(owner);
  // A waiter woken earlier still counts as a success; one still queued leaves the list, since it
  // will not be parked.
  if (!waiter.done() && waiter.linked()) {
    waiter.list()->erase(waiter);
  }
  return waiter.done();
}

AlarmGuard::~AlarmGuard() {
  if (!disarmed_) {
    static_cast<void>(fired());
  }
}

bool AlarmGuard::fired() {
  std::lock_guard clock(clock_mutex_);
  if (alarm_.linked()) {
    alarm_.list()->erase(alarm_);
  }
  disarmed_ = true;
  return alarm_.fired;
}

}  // namespace qv::async::detail
