// rules/services/in_flight.hpp - the slot that keeps only the newest task of one kind running.
//
// `start` spawns the task and, in the same step, aborts the task started through the slot before
// it (aborting a finished task does nothing). The slot is only ever replaced, never cleared; its
// mutex guards only the spawn and the swap, never a wait.
//
// Lives on: any thread.
#pragma once

#include <mutex>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/async/task.hpp"

namespace qv::app::rules {

class InFlight {
 public:
  void start(async::Runtime& runtime, boost::asio::awaitable<void> task, std::string_view name);

 private:
  std::mutex mutex_;
  async::TaskHandle latest_;  // refers to no task until the first start
};

}  // namespace qv::app::rules
