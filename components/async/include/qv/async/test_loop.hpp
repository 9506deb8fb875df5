// qv/async/test_loop.hpp - a single-threaded io_context that a test drives step by step.
//
// `loop.start(coro)` starts a coroutine and returns its outcome; `loop.run()` runs every handler
// that is ready until nothing is left to do, so a test sees exactly which coroutines are still
// waiting. `abort()` cancels one coroutine the way TaskHandle::abort does. Test support only.
//
// Lives on: the test's thread.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

namespace qv::async::testing {

template <class T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool finished = false;
  boost::asio::cancellation_signal signal;
};

template <class T>
class Started {
 public:
  explicit Started(std::shared_ptr<Outcome<T>> outcome) : outcome_(std::move(outcome)) {}

  [[nodiscard]] bool done() const { return outcome_->finished; }
  // Finished by returning (not by an exception).
  [[nodiscard]] bool returned() const { return outcome_->finished && !outcome_->error; }
  // Finished because it was cancelled.
  [[nodiscard]] bool aborted() const {
    if (!outcome_->error) {
      return false;
    }
    try {
      std::rethrow_exception(outcome_->error);
    } catch (const boost::system::system_error& error) {
      return error.code() == boost::asio::error::operation_aborted;
    } catch (...) {
      return false;
    }
  }
  [[nodiscard]] auto& value() { return *outcome_->value; }
  std::exception_ptr error() const { return outcome_->error; }
  void abort() { outcome_->signal.emit(boost::asio::cancellation_type::terminal); }

 private:
  std::shared_ptr<Outcome<T>> outcome_;
};

class Loop {
 public:
  template <class T>
  Started<T> start(boost::asio::awaitable<T> coro) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto body = [](boost::asio::awaitable<T> inner, std::shared_ptr<Outcome<T>> out) -> boost::asio::awaitable<void> {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        out->value = true;
      } else {
        out->value.emplace(co_await std::move(inner));
      }
    };
    boost::asio::co_spawn(io, body(std::move(coro), outcome),
                          boost::asio::bind_cancellation_slot(outcome->signal.slot(), [outcome](std::exception_ptr error) {
                            outcome->error = error;
                            outcome->finished = true;
                          }));
    return Started<T>(outcome);
  }

  // Starts `coro`, runs the loop until idle and returns the value; the coroutine must finish.
  template <class T>
  T finish(boost::asio::awaitable<T> coro) {
    auto started = start(std::move(coro));
    run();
    if constexpr (!std::is_void_v<T>) return std::move(started.value());
  }

  // Runs ready handlers until the loop is idle.
  void run() {
    io.restart();
    io.poll();
  }

  boost::asio::io_context io;
};

}  // namespace qv::async::testing
