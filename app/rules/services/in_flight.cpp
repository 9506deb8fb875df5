// rules/services/in_flight.cpp - swapping the slot's task.
#include "rules/services/in_flight.hpp"

#include <utility>

namespace qv::app::rules {

void InFlight::start(async::Runtime& runtime, boost::asio::awaitable<void> task, std::string_view name) {
  // Spawning under the lock keeps the slot's order the order in which tasks were started.
  const std::lock_guard lock(mutex_);
  async::TaskHandle previous = std::exchange(latest_, runtime.spawn(std::move(task), name));
  previous.abort();
}

}  // namespace qv::app::rules
