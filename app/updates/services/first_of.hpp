// updates/services/first_of.hpp - the first of two waits to end, the other cancelled.
//
// `co_await first_of(check(), clock.sleep_for(limit))` gives the variant of the two results (a
// void wait gives std::monostate). When both fail, as when the task itself is aborted and both
// waits are cancelled, the first failure is rethrown as it is, so an abort ends the task quietly
// instead of surfacing as Asio's "multiple exceptions".
//
// Lives on: the awaiting task.
#pragma once

#include <exception>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>

namespace qv::app::updates {

template <class A, class B>
auto first_of(boost::asio::awaitable<A> a, boost::asio::awaitable<B> b)
    -> decltype(boost::asio::experimental::awaitable_operators::operator||(std::move(a), std::move(b))) {
  using boost::asio::experimental::awaitable_operators::operator||;
  try {
    auto race = std::move(a) || std::move(b);
    co_return co_await std::move(race);
  } catch (const boost::asio::multiple_exceptions& both) {
    std::rethrow_exception(both.first_exception());
  }
}

}  // namespace qv::app::updates
