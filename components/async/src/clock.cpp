// qv/async/clock.cpp - the system clock and the shared sleep_for.
#include "qv/async/clock.hpp"

#include <chrono>
#include <limits>
#include <mutex>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async {

namespace {

// A thread's own sleep: a waiter that nothing but the deadline ends.
struct SleepNode : detail::Waiter {};

// Clamps far deadlines so the conversion to the steady clock's nanoseconds cannot overflow.
std::chrono::steady_clock::time_point steady_at(std::int64_t deadline_mono_ms) {
  using namespace std::chrono;
  constexpr std::int64_t kMaxMs = duration_cast<milliseconds>(steady_clock::duration::max()).count() / 2;
  return steady_clock::time_point(milliseconds(deadline_mono_ms < kMaxMs ? deadline_mono_ms : kMaxMs));
}

}  // namespace

std::int64_t Clock::mono_deadline(std::int64_t duration_ms) const {
  const std::int64_t now = mono_ms();
  const std::int64_t wait = duration_ms > 0 ? duration_ms : 0;
  return wait > std::numeric_limits<std::int64_t>::max() - now ? std::numeric_limits<std::int64_t>::max() : now + wait;
}

boost::asio::awaitable<void> Clock::sleep_for(std::int64_t duration_ms) { return sleep_until(mono_deadline(duration_ms)); }

void Clock::sleep_thread_until(std::int64_t deadline_mono_ms) {
  std::mutex mutex;
  detail::LinkList list;
  SleepNode node;
  {
    std::lock_guard lock(mutex);
    list.push_back(node);
  }
  (void)park_thread_until(mutex, node, deadline_mono_ms);
}

void Clock::sleep_thread_for(std::int64_t duration_ms) { sleep_thread_until(mono_deadline(duration_ms)); }

std::int64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::mono_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

boost::asio::awaitable<void> SystemClock::sleep_until(std::int64_t deadline_mono_ms) {
  using namespace std::chrono;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_at(steady_at(deadline_mono_ms));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

boost::asio::awaitable<bool> SystemClock::park_until(std::mutex& owner, detail::Waiter& waiter,
                                                     std::int64_t deadline_mono_ms) {
  return detail::park_until(owner, waiter, steady_at(deadline_mono_ms));
}

bool SystemClock::park_thread_until(std::mutex& owner, detail::Waiter& waiter, std::int64_t deadline_mono_ms) {
  return detail::park_thread_until(owner, waiter, steady_at(deadline_mono_ms));
}

}  // namespace qv::async
