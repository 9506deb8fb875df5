// live_profiles/services/reply_wait.hpp - awaiting an orchestrator reply for a bounded time.
//
// Lives on: the awaiting task.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/oneshot.hpp"

namespace qv::app::live_profiles {

// The reply, or none when it did not come within `limit_ms` or its sender went without sending.
template <class T>
boost::asio::awaitable<std::optional<T>> await_reply(async::OneshotReceiver<T> reply, async::Clock& clock,
                                                     std::int64_t limit_ms) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto outcome = co_await (reply.recv() || clock.sleep_for(limit_ms));
  if (outcome.index() != 0) co_return std::nullopt;
  co_return std::move(std::get<0>(outcome));
}

}  // namespace qv::app::live_profiles
