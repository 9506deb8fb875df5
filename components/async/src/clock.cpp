// qv/async/clock.cpp - the system clock and the shared sleep_for.
#include "qv/async/clock.hpp"

#include <chrono>
#include <limits>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qv::async {

boost::asio::awaitable<void> Clock::sleep_for(std::int64_t duration_ms) {
  const std::int64_t now = mono_ms();
  const std::int64_t wait = duration_ms > 0 ? duration_ms : 0;
  const std::int64_t deadline =
      wait > std::numeric_limits<std::int64_t>::max() - now ? std::numeric_limits<std::int64_t>::max() : now + wait;
  return sleep_until(deadline);
}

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
  // Clamp far deadlines so the conversion to the timer's nanoseconds cannot overflow.
  constexpr std::int64_t kMaxMs = duration_cast<milliseconds>(steady_clock::duration::max()).count() / 2;
  timer.expires_at(steady_clock::time_point(milliseconds(deadline_mono_ms < kMaxMs ? deadline_mono_ms : kMaxMs)));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace qv::async
