// tests/http/run_on_runtime.hpp - runs one coroutine on a Runtime and waits for its result.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <future>
#include <utility>

#include "qv/async/runtime.hpp"

namespace qv::app::platform::http::testing {

template <class T>
T run_on(async::Runtime& runtime, boost::asio::awaitable<T> work) {
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  runtime.spawn([](boost::asio::awaitable<T> inner, std::promise<T>& out) -> boost::asio::awaitable<void> {
    try {
      out.set_value(co_await std::move(inner));
    } catch (...) {
      out.set_exception(std::current_exception());
    }
  }(std::move(work), promise));
  return result.get();
}

}  // namespace qv::app::platform::http::testing
