// qv/async/runtime.hpp - the process's asynchronous runtime: worker threads plus a blocking pool.
//
// One io_context is run by `worker_threads` threads ("rt-worker"); every task started with
// `spawn` runs on a strand of its own, so a task never runs on two threads at once. Blocking work
// (files, read-only database queries, decoding) goes to `run_blocking`, which runs it on a
// separate pool ("rt-blocking") and resumes the task on a worker with the result: blocking work
// never runs on a worker. `stop()` aborts every task, lets them unwind and joins all threads.
// Services never stop the io_context themselves; they end when their task is aborted.
//
// Lives on: created and stopped by one owner thread outside the runtime; `spawn`, `run_blocking`
// and `executor` may be used from any thread.
// Errors: an exception thrown by a `run_blocking` function is rethrown in the awaiting task; an
// exception escaping a task is logged "task.panicked" (fields `task`, `error`).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "qv/async/task.hpp"

namespace qv::async {

struct RuntimeOptions {
  // 0: one per core the process may run on (usable_cores), at least 2 workers and 4 blocking threads
  std::size_t worker_threads = 0;
  std::size_t blocking_threads = 0;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();  // stop()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `task` on a strand of its own. `name` appears in the log if the task fails. After
  // stop() the task never runs and the handle is already done.
  TaskHandle spawn(boost::asio::awaitable<void> task, std::string_view name = "task");

  // Runs `fn` on the blocking pool and returns its result on a worker. Once started, `fn` runs to
  // its end even if the awaiting task is cancelled meanwhile (an already cancelled task throws
  // operation_aborted without starting it).
  template <class Fn>
  [[nodiscard]] boost::asio::awaitable<std::invoke_result_t<Fn&>> run_blocking(Fn fn);

  // The io_context's executor, for sockets and timers made outside a task.
  [[nodiscard]] boost::asio::any_io_executor executor() const;
  [[nodiscard]] std::size_t worker_count() const;
  [[nodiscard]] std::size_t blocking_count() const;

  // Aborts every task, waits for them to unwind and joins the workers and the blocking pool; a
  // blocking function still running delays it until that function returns. Idempotent. Called on
  // a runtime thread it only requests the stop; the join happens in a later call from outside
  // (the destructor at the latest).
  void stop();

 private:
  struct Impl;
  [[nodiscard]] boost::asio::awaitable<void> run_on_pool(std::function<void()>& job);

  std::unique_ptr<Impl> impl_;
};

template <class Fn>
boost::asio::awaitable<std::invoke_result_t<Fn&>> Runtime::run_blocking(Fn fn) {
  using Result = std::invoke_result_t<Fn&>;
  std::exception_ptr error;
  if constexpr (std::is_void_v<Result>) {
    std::function<void()> job = [&] {
      try {
        fn();
      } catch (...) {
        error = std::current_exception();
      }
    };
    co_await run_on_pool(job);
    if (error) {
      std::rethrow_exception(error);
    }
  } else {
    std::optional<Result> result;
    std::function<void()> job = [&] {
      try {
        result.emplace(fn());
      } catch (...) {
        error = std::current_exception();
      }
    };
    co_await run_on_pool(job);
    if (error) {
      std::rethrow_exception(error);
    }
    co_return std::move(*result);
  }
}

}  // namespace qv::async
