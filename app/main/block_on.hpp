// main/block_on.hpp - run one awaitable to its end on the runtime while this thread waits.
//
// For the setup step and the exit path only, which hold the shell's main thread on purpose.
// Never call it on a runtime thread.
//
// Lives on: the calling (non-runtime) thread.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"

namespace qv::app::main {

// Nothing when the runtime stopped before the awaitable ended.
template <class T>
[[nodiscard]] std::optional<T> block_on(async::Runtime& runtime, boost::asio::awaitable<T> work, std::string_view name) {
  std::optional<T> result;
  auto task = [](boost::asio::awaitable<T> inner, std::optional<T>& out) -> boost::asio::awaitable<void> {
    T value = co_await std::move(inner);
    out.emplace(std::move(value));
  };
  runtime.spawn(task(std::move(work), result), name).wait();
  return result;
}

inline bool block_on(async::Runtime& runtime, boost::asio::awaitable<void> work, std::string_view name) {
  bool finished = false;
  auto task = [](boost::asio::awaitable<void> inner, bool& done) -> boost::asio::awaitable<void> {
    co_await std::move(inner);
    done = true;
  };
  runtime.spawn(task(std::move(work), finished), name).wait();
  return finished;
}

}  // namespace qv::app::main
