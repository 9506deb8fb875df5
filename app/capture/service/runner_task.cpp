// capture/service/runner_task.cpp - spawning, watching and aborting a runner task.
#include "capture/service/runner_task.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

#include "qv/async/notify.hpp"
#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::capture {

namespace asio = boost::asio;

struct RunnerTask::State {
  explicit State(asio::any_io_executor strand_in) : strand(std::move(strand_in)) {}

  asio::any_io_executor strand;
  asio::cancellation_signal signal;  // emitted on `strand` only
  mutable std::mutex mutex;          // guards `done` and `result`
  bool done = false;
  std::optional<tiktok_capture::CaptureStatus> result;
  async::Notify finished;
};

namespace {

constexpr log::Target kLog{"capture"};

asio::awaitable<void> run_body(std::shared_ptr<RunnerTask::State> state,
                               asio::awaitable<tiktok_capture::CaptureStatus> runner) {
  tiktok_capture::CaptureStatus final_status = co_await std::move(runner);
  std::lock_guard lock(state->mutex);
  state->result = std::move(final_status);
}

// The failure's text, or nothing when the task was aborted on purpose.
std::optional<std::string> describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) return std::nullopt;
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown";
  }
}

}  // namespace

RunnerTask RunnerTask::spawn(const asio::any_io_executor& executor, asio::awaitable<tiktok_capture::CaptureStatus> runner) {
  auto state = std::make_shared<State>(asio::make_strand(executor));
  asio::co_spawn(state->strand, run_body(state, std::move(runner)),
                 asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr error) {
                   if (error) {
                     if (const std::optional<std::string> text = describe(error)) {
                       kLog.error("capture.runner.failed", {{"error", *text}});
                     }
                   }
                   {
                     std::lock_guard lock(state->mutex);
                     state->done = true;
                   }
                   state->finished.notify();
                 }));
  return RunnerTask(std::move(state));
}

bool RunnerTask::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

asio::awaitable<bool> RunnerTask::wait_for(async::Clock& clock, std::int64_t limit_ms) const {
  const std::int64_t deadline = clock.mono_ms() + limit_ms;
  for (;;) {
    if (done()) co_return true;
    auto woke = co_await async::select(state_->finished, async::Deadline{clock, deadline});
    if (woke.index() == 1) co_return done();
  }
}

std::optional<tiktok_capture::CaptureStatus> RunnerTask::result() const {
  std::lock_guard lock(state_->mutex);
  return state_->result;
}

void RunnerTask::abort() const {
  asio::post(state_->strand, [state = state_] { state->signal.emit(asio::cancellation_type::terminal); });
}

}  // namespace qv::app::capture
