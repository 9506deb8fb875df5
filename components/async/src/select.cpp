// qv/async/select.cpp - the deadline half of select: race the select's own signal against a sleep.
//
// Only the select's private signal and a sleep take part in the race, so the branch that loses
// gives up nothing that belongs to a source.
#include "qv/async/select.hpp"

#include <exception>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>

namespace qv::async::detail {

boost::asio::awaitable<void> wait_signal_or_deadline(Notify& signal, Clock& clock, std::int64_t deadline_mono_ms) {
  using namespace boost::asio::experimental::awaitable_operators;
  try {
    co_await (signal.wait() || clock.sleep_until(deadline_mono_ms));
  } catch (const boost::asio::multiple_exceptions& both) {
    // Both branches failed: the select was cancelled. Report it as the cancellation it is.
    std::rethrow_exception(both.first_exception());
  }
}

}  // namespace qv::async::detail
