// qv/async/block_on.hpp - runs one coroutine on a Runtime and blocks the calling thread until it ends.
//
// For threads outside the runtime (tests, the start-up step and the exit path on the shell's main
// thread): never call it from a worker, which would wait on itself.
//
// Errors: an exception thrown by the coroutine is rethrown to the caller. A runtime that stops
// before the coroutine ends never leaves the caller waiting: it gets the cancellation's
// operation_aborted, or std::future_error when the coroutine never ran.
#pragma once

#include <exception>
#include <future>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"

namespace qv::async {

template <class T>
T block_on(Runtime& runtime, boost::asio::awaitable<T> work) {
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  runtime.spawn([](boost::asio::awaitable<T> inner, std::promise<T> out) -> boost::asio::awaitable<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        out.set_value();
      } else {
        out.set_value(co_await std::move(inner));
      }
    } catch (...) {
      out.set_exception(std::current_exception());
    }
  }(std::move(work), std::move(promise)));
  return result.get();
}

}  // namespace qv::async
