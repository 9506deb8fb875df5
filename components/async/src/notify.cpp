// qv/async/notify.cpp - the single-permit notify.
#include "qv/async/notify.hpp"

#include <utility>

namespace qv::async {
namespace {

// Takes the permit (true), or else puts `waiter` at the end of the line (false).
bool take_permit_or_queue(std::mutex& mutex, bool& permit, detail::LinkList& waiters, detail::Waiter& waiter) {
  std::lock_guard lock(mutex);
  // Testing the permit and joining the line happen under one lock, so a notify() cannot fall
  // between them and be lost.
  if (std::exchange(permit, false)) {
    return true;
  }
  waiters.push_back(waiter);
  return false;
}

}  // namespace

void Notify::notify() {
  detail::HandOffLock lock(mutex_);
  if (!waiters_.empty()) {
    detail::wake(static_cast<detail::Waiter&>(*waiters_.front()));  // the permit goes to this waiter
    return;
  }
  // Permits do not add up: three calls with nobody waiting leave one permit, so the next wait
  // passes at once and the one after it parks.
  permit_ = true;
  detail::notify_ready(watchers_);
}

boost::asio::awaitable<void> Notify::wait() {
  detail::Waiter waiter;
  if (!take_permit_or_queue(mutex_, permit_, waiters_, waiter)) {
    co_await detail::park(mutex_, waiter);
  }
}

boost::asio::awaitable<bool> Notify::wait_until(Clock& clock, std::int64_t deadline_mono_ms) {
  detail::Waiter waiter;
  if (take_permit_or_queue(mutex_, permit_, waiters_, waiter)) {
    co_return true;
  }
  auto parked = clock.park_until(mutex_, waiter, deadline_mono_ms);
  co_return co_await std::move(parked);
}

bool Notify::blocking_wait_until(std::chrono::steady_clock::time_point until) {
  detail::Waiter waiter;
  // The park runs only when no permit was there, as the waiter is queued only then.
  return take_permit_or_queue(mutex_, permit_, waiters_, waiter) || detail::park_thread_until(mutex_, waiter, until);
}

bool Notify::take_permit() {
  std::lock_guard lock(mutex_);
  return std::exchange(permit_, false);
}

void Notify::watch(detail::ReadyLink& link, Notify& signal) {
  detail::HandOffLock lock(mutex_);
  link.attach(mutex_, watchers_, signal);
  // A permit stored before the link was attached was not announced to this signal, so it is
  // announced now; the permit itself stays for take_permit().
  if (permit_) {
    signal.notify();
  }
}

}  // namespace qv::async
