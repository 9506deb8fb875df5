// qv/async/runtime.cpp - worker threads, the blocking pool, task spawning and shut-down.
//
// Workers and blocking threads each run an io_context; a work guard keeps them alive until stop().
// Parked channel waits count as outstanding work, so stop() can abort every task and then simply
// wait for the io_context to run dry: each task unwinds, the last handler returns, the threads end.
#include "qv/async/runtime.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "qv/async/cores.hpp"
#include "qv/async/thread.hpp"
#include "qv/log/log.hpp"
#include "task_state.hpp"

namespace asio = boost::asio;

namespace qv::async {

namespace {

constexpr qv::log::Target kLog{"async"};

std::size_t pick(std::size_t requested, std::size_t minimum) {
  if (requested > 0) {
    return requested;
  }
  return std::max(usable_cores(), minimum);
}

// Runs `io` until it runs out of work; an exception thrown by a handler is logged and the loop
// goes on, so one faulty handler does not take a worker away.
void run_loop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      kLog.error("runtime.handler_failed", {{"error", error.what()}});
    } catch (...) {
      kLog.error("runtime.handler_failed", {{"error", "unknown exception"}});
    }
  }
}

void report_end(const std::string& task, const std::exception_ptr& error) {
  if (!error) {
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& failure) {
    if (failure.code() != asio::error::operation_aborted) {
      kLog.error("task.panicked", {{"task", task}, {"error", failure.what()}});
    }
  } catch (const std::exception& failure) {
    kLog.error("task.panicked", {{"task", task}, {"error", failure.what()}});
  } catch (...) {
    kLog.error("task.panicked", {{"task", task}, {"error", "unknown exception"}});
  }
}

}  // namespace

struct Runtime::Impl {
  explicit Impl(RuntimeOptions options)
      : worker_count(pick(options.worker_threads, 2)),
        blocking_count(pick(options.blocking_threads, 4)),
        io(static_cast<int>(worker_count)),
        io_guard(io.get_executor()),
        blocking_guard(blocking.get_executor()) {}

  bool on_runtime_thread() {
    return io.get_executor().running_in_this_thread() || blocking.get_executor().running_in_this_thread();
  }

  const std::size_t worker_count;
  const std::size_t blocking_count;
  asio::io_context io;
  asio::io_context blocking;
  asio::executor_work_guard<asio::io_context::executor_type> io_guard;
  asio::executor_work_guard<asio::io_context::executor_type> blocking_guard;
  std::vector<std::jthread> workers;
  std::vector<std::jthread> blocking_threads;

  std::mutex mutex;  // guards the fields below
  bool stopping = false;
  bool joined = false;
  std::unordered_set<std::shared_ptr<detail::TaskState>> tasks;

  std::mutex stop_mutex;  // serialises stop() calls
};

Runtime::Runtime(RuntimeOptions options) : impl_(std::make_unique<Impl>(options)) {
  for (std::size_t i = 0; i < impl_->worker_count; ++i) {
    impl_->workers.push_back(start_thread("rt-worker", [io = &impl_->io] { run_loop(*io); }));
  }
  for (std::size_t i = 0; i < impl_->blocking_count; ++i) {
    impl_->blocking_threads.push_back(start_thread("rt-blocking", [io = &impl_->blocking] { run_loop(*io); }));
  }
}

Runtime::~Runtime() { stop(); }

TaskHandle Runtime::spawn(asio::awaitable<void> task, std::string_view name) {
  auto state = std::make_shared<detail::TaskState>(asio::make_strand(impl_->io), std::string(name));
  bool abort_now = false;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->joined) {
      state->finish();  // nothing runs the io_context any more
      return TaskHandle(std::move(state));
    }
    abort_now = impl_->stopping;
    impl_->tasks.insert(state);
  }
  Impl* impl = impl_.get();
  const detail::TaskState::Strand strand = *state->strand;  // the task may finish before co_spawn returns
  asio::co_spawn(strand, std::move(task),
                 asio::bind_cancellation_slot(state->signal->slot(), [impl, state, strand](std::exception_ptr error) {
                   report_end(state->name, error);
                   // Runs on the strand, inside co_spawn's last step: free the signal in a later
                   // step, when co_spawn no longer uses it, while the io_context is still running.
                   asio::post(strand, [signal = std::move(state->signal)] {});
                   {
                     std::lock_guard lock(impl->mutex);
                     impl->tasks.erase(state);
                   }
                   state->finish();
                 }));
  TaskHandle handle(std::move(state));
  if (abort_now) {
    handle.abort();
  }
  return handle;
}

asio::awaitable<void> Runtime::run_on_pool(std::function<void()>& job) {
  auto initiate = [this, &job](auto handler) {
    auto resume_on = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(impl_->blocking, [&job, handler = std::move(handler), resume_on = std::move(resume_on)]() mutable {
      job();
      asio::post(resume_on.get_executor(), std::move(handler));
    });
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiate), asio::use_awaitable);
}

asio::any_io_executor Runtime::executor() const { return impl_->io.get_executor(); }

std::size_t Runtime::worker_count() const { return impl_->worker_count; }

std::size_t Runtime::blocking_count() const { return impl_->blocking_count; }

void Runtime::stop() {
  std::lock_guard stop_lock(impl_->stop_mutex);
  std::vector<std::shared_ptr<detail::TaskState>> live;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->joined) {
      return;
    }
    impl_->stopping = true;
    live.assign(impl_->tasks.begin(), impl_->tasks.end());
  }
  for (auto& state : live) {
    TaskHandle(state).abort();
  }
  impl_->io_guard.reset();
  if (impl_->on_runtime_thread()) {
    return;  // a thread cannot join itself; a later stop() from outside finishes the job
  }
  for (auto& worker : impl_->workers) {
    worker.join();
  }
  // Workers are gone, so nothing queues blocking work any more.
  impl_->blocking_guard.reset();
  for (auto& thread : impl_->blocking_threads) {
    thread.join();
  }
  std::lock_guard lock(impl_->mutex);
  impl_->joined = true;
}

}  // namespace qv::async
