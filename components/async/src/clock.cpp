// qv/async/clock.cpp - the system clock, its alarm thread and the shared sleep_for.
#include "qv/async/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/async/detail/alarm.hpp"
#include "qv/async/detail/wait_list.hpp"
#include "qv/async/thread.hpp"
#include "qv/async/wake_batch.hpp"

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

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The alarms of the coroutines parked on the clock until a deadline, ordered by deadline, and the
// thread that fires them.
struct SystemClock::Alarms {
  ~Alarms() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_one();
    if (thread.joinable()) {
      thread.join();
    }
  }

  // Lock held.
  void arm(detail::Alarm& alarm) {
    detail::insert_by_deadline(list, alarm);
    if (!thread.joinable()) {
      thread = start_thread("clock-alarms", [this] { run(); });
    } else if (list.front() == &alarm) {
      changed.notify_one();  // due before the one the thread waits for
    }
  }

  void run() {
    for (;;) {
      const WakeBatch batch;  // the waits due together are handed off once the lock is released
      std::unique_lock lock(mutex);
      for (;;) {
        if (stopping) {
          return;
        }
        const auto* first = static_cast<const detail::Alarm*>(list.front());
        if (first == nullptr) {
          changed.wait(lock);
        } else if (first->deadline_ms > steady_ms()) {
          changed.wait_until(lock, steady_at(first->deadline_ms));
        } else {
          break;
        }
      }
      const std::int64_t now = steady_ms();
      while (auto* due = static_cast<detail::Alarm*>(list.front())) {
        if (due->deadline_ms > now) {
          break;
        }
        detail::fire(*due);
      }
    }
  }

  std::mutex mutex;                  // guards the fields below
  std::condition_variable changed;   // a new first alarm, or the stop
  detail::LinkList list;             // ordered by deadline
  bool stopping = false;
  std::jthread thread;               // started with the first alarm
};

SystemClock::SystemClock() : alarms_(std::make_unique<Alarms>()) {}

SystemClock::~SystemClock() = default;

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

std::int64_t SystemClock::mono_ms() const { return steady_ms(); }

boost::asio::awaitable<void> SystemClock::sleep_until(std::int64_t deadline_mono_ms) {
  using namespace std::chrono;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_at(steady_at(deadline_mono_ms));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

boost::asio::awaitable<bool> SystemClock::park_until(std::mutex& owner, detail::Waiter& waiter,
                                                     std::int64_t deadline_mono_ms) {
  if (deadline_mono_ms <= steady_ms()) {
    co_return detail::settle_at_deadline(owner, waiter);
  }
  detail::Alarm alarm(deadline_mono_ms, 0, owner, waiter);
  detail::AlarmGuard guard(alarms_->mutex, alarm);  // first: starting the alarm thread may throw
  {
    std::lock_guard lock(alarms_->mutex);
    alarms_->arm(alarm);
  }
  co_await detail::park(owner, waiter);
  co_return !guard.fired();
}

bool SystemClock::park_thread_until(std::mutex& owner, detail::Waiter& waiter, std::int64_t deadline_mono_ms) {
  return detail::park_thread_until(owner, waiter, steady_at(deadline_mono_ms));
}

}  // namespace qv::async
