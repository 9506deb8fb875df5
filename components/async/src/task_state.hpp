// qv/async/task_state.hpp - the shared state behind a TaskHandle (internal).
//
// Lives on: any thread; `strand`, `done` and `joiners` are guarded by `mutex`, `signal` is only
// touched on the strand. A handle may outlive the runtime, so once the task is done the state
// keeps nothing that refers to the io_context.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "qv/async/detail/wait_list.hpp"

namespace qv::async::detail {

struct TaskState {
  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

  TaskState(Strand task_strand, std::string task_name) : strand(std::move(task_strand)), name(std::move(task_name)) {}

  // Marks the task finished and wakes everyone joining it. The strand is dropped so that a handle
  // kept after the runtime is gone holds nothing of the io_context.
  void finish() {
    std::lock_guard lock(mutex);
    done = true;
    strand.reset();
    wake_all(joiners);
  }

  std::optional<Strand> strand;
  const std::string name;
  // co_spawn parks a handler holding a copy of the strand in the signal; it is released on the
  // strand after the task ends (see Runtime::spawn).
  std::unique_ptr<boost::asio::cancellation_signal> signal = std::make_unique<boost::asio::cancellation_signal>();
  std::mutex mutex;
  bool done = false;
  LinkList joiners;
};

}  // namespace qv::async::detail
