// tests/loop.hpp - a single-threaded io_context that a test drives step by step.
//
// `loop.start(coro)` starts a coroutine; `loop.run()` runs every ready handler until nothing is
// left, so a test sees exactly which coroutines still wait. `Started::abort()` cancels one.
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
#include <boost/asio/io_context.hpp>

namespace qv::tiktok_capture::testing {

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
  [[nodiscard]] bool returned() const { return outcome_->finished && !outcome_->error; }
  [[nodiscard]] auto& value() { return *outcome_->value; }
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

  void run() {
    io.restart();
    io.poll();
  }

  boost::asio::io_context io;
};

}  // namespace qv::tiktok_capture::testing
