// qv/async/detail/alarm.hpp - a timed park's registration with its clock.
//
// A clock keeps the alarms of the coroutines and threads parked on it until a deadline in lists
// ordered by deadline, guarded by the clock's own lock. At the deadline it fires an alarm: takes
// it out of its list and, under the owner's lock, wakes the waiter unless something else woke it
// first. A waiter woken by anything else never touches the clock until its coroutine or thread
// runs again and takes the alarm out itself; a wake so costs the waker nothing more than an
// untimed one. Lock order: the clock's, then an owner's; nobody holds an owner's lock while it
// arms or takes out an alarm.
//
// Lives on: the parked frame; its list is guarded by its clock's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async::detail {

struct Alarm : Link {
  Alarm(std::int64_t deadline, std::uint64_t place, std::mutex& owner_mutex, Waiter& parked)
      : deadline_ms(deadline), order(place), owner(owner_mutex), waiter(parked) {}
  std::int64_t deadline_ms;
  std::uint64_t order;  // tells equal deadlines of different lists apart: the earlier park first
  std::mutex& owner;
  Waiter& waiter;
  bool fired = false;  // written under both locks, read under the clock's
};

// Clock's lock held: links `node` after every node of `list` due no later than it, so that equal
// deadlines keep the order they came in. The search starts from the back, where a deadline as
// far off as those before it belongs.
template <class Node>
void insert_by_deadline(LinkList& list, Node& node) {
  Link* after = list.back();
  while (after != nullptr && static_cast<Node*>(after)->deadline_ms > node.deadline_ms) {
    after = after->prev();
  }
  list.insert_before(after != nullptr ? after->next() : list.front(), node);
}

// Clock's lock held: takes `alarm` out of its list and wakes its waiter, unless already woken.
void fire(Alarm& alarm);

// Owner's lock not held: the end of a park whose deadline had passed before it began. True when
// the waiter is woken already; otherwise it is unlinked from its owner's list.
[[nodiscard]] bool settle_at_deadline(std::mutex& owner, Waiter& waiter);

// Takes an armed alarm out of its clock on every way out of the park (woken, at the deadline,
// cancelled or the frame destroyed). Made in the parked frame, with the alarm or right after it
// is armed.
class AlarmGuard {
 public:
  AlarmGuard(std::mutex& clock_mutex, Alarm& alarm) : clock_mutex_(clock_mutex), alarm_(alarm) {}
  AlarmGuard(const AlarmGuard&) = delete;
  AlarmGuard& operator=(const AlarmGuard&) = delete;
  ~AlarmGuard();

  // Takes the alarm out; true when the clock woke the waiter (the deadline came before any wake).
  [[nodiscard]] bool fired();

 private:
  std::mutex& clock_mutex_;
  Alarm& alarm_;
  bool disarmed_ = false;
};

}  // namespace qv::async::detail
