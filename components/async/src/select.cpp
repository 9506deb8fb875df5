// qv/async/select.cpp - the deadline half of select: race the select's own signal against a sleep.
//
// Only the select's private signal and a sleep take part in the race, so the branch that loses
// gives up nothing that belongs to a source.
#include "qv/async/select.hpp"

#include <exception>
#include <variant>

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>

namespace qv::async::detail {

boost::asio::awaitable<void> wait_signal_or_deadline(Notify& signal, Clock& clock, std::int64_t deadline_mono_ms) {
  using namespace boost::asio::experimental::awaitable_operators;
  // The sleep ends without an exception when it loses: most selects are won by the signal.
  std::variant<std::monostate, bool> outcome;
  try {
    auto race = signal.wait() || clock.sleep_until_or_cancelled(deadline_mono_ms);
    outcome = co_await std::move(race);
  } catch (const boost::asio::multiple_exceptions& both) {
    std::rethrow_exception(both.first_exception());
  }
  if (outcome.index() == 1 && !std::get<1>(outcome)) {
    // The sleep was cancelled and the signal did not win: the select itself was cancelled.
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }
}

}  // namespace qv::async::detail
