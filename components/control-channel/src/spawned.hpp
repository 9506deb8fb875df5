// control_channel/src/spawned.hpp - an operation run as a task of its own, awaited through a queue.
//
// The client's races pick only among channels, timers and its command queue, so a connect or a
// poll runs beside them: `spawn_into` starts it on the caller's executor and puts its result on a
// one-slot queue that a select can watch. Dropping the `Spawned` cancels the operation if it still
// runs (an abandoned poll or attempt).
//
// Lives on: the task that spawned it; the operation runs on the same executor.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include "qv/async/queue.hpp"

namespace qv::control_channel {

template <class T>
class Spawned {
 public:
  Spawned(async::QueueReceiver<T> result, std::shared_ptr<boost::asio::cancellation_signal> signal)
      : result_(std::move(result)), signal_(std::move(signal)) {}
  Spawned(Spawned&&) noexcept = default;
  Spawned& operator=(Spawned&&) noexcept = default;
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  ~Spawned() { cancel(); }

  [[nodiscard]] async::QueueReceiver<T>& result() { return result_; }
  void cancel() {
    if (signal_) std::exchange(signal_, nullptr)->emit(boost::asio::cancellation_type::terminal);
  }

 private:
  async::QueueReceiver<T> result_;
  std::shared_ptr<boost::asio::cancellation_signal> signal_;
};

template <class T>
boost::asio::awaitable<void> run_into(boost::asio::awaitable<T> operation, async::QueueSender<T> out) {
  T value = co_await std::move(operation);
  static_cast<void>(out.try_send(std::move(value)));
}

// Starts `operation` on `executor`. Its result arrives on `result()`; an operation that ends by
// an exception (cancelled) closes the queue without a value.
template <class T>
[[nodiscard]] Spawned<T> spawn_into(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> operation) {
  auto [tx, rx] = async::bounded<T>(1);
  auto signal = std::make_shared<boost::asio::cancellation_signal>();
  boost::asio::co_spawn(executor, run_into<T>(std::move(operation), std::move(tx)),
                        boost::asio::bind_cancellation_slot(signal->slot(), [signal](const std::exception_ptr&) {}));
  return Spawned<T>(std::move(rx), std::move(signal));
}

}  // namespace qv::control_channel
