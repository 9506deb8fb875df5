// qv/async/select.hpp - wait on several sources at once without losing anything.
//
// `auto r = co_await select(jobs_rx, control_rx, stop_notify, Deadline{clock, at_ms});` returns a
// variant whose index is the source that produced the item: a queue gives std::optional<T>
// (nullopt once closed and drained), a broadcast receiver a BroadcastItem<T>, a Notify `Notified`
// and a Deadline `TimedOut`. Select never receives on a losing branch: it only watches the
// sources for readiness and then takes one item from the first ready one, so an item is taken
// only when it is returned. Sources are tried in argument order: earlier ones win ties. A closed
// queue stays ready, so a loop must stop selecting on it. At most one Deadline.
//
// Lives on: the awaiting task. Sources must outlive the await.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/detail/wait_list.hpp"
#include "qv/async/notify.hpp"

namespace qv::async {

// A point on `clock`'s monotonic time; as a select source it fires once that time is reached.
struct Deadline {
  Clock& clock;
  std::int64_t mono_ms;
};
struct TimedOut {};

namespace detail {

template <class S>
struct SelectItem {
  using type = typename decltype(select_try(std::declval<S&>()))::value_type;
};
template <>
struct SelectItem<Deadline> {
  using type = TimedOut;
};

template <class S>
std::optional<typename SelectItem<S>::type> select_take(S& source) {
  if constexpr (std::is_same_v<std::remove_cv_t<S>, Deadline>) {
    if (source.clock.mono_ms() >= source.mono_ms) {
      return TimedOut{};
    }
    return std::nullopt;
  } else {
    return select_try(source);
  }
}

template <class... S>
using SelectResult = std::variant<typename SelectItem<std::remove_cvref_t<S>>::type...>;

template <std::size_t I, class Result, class Tuple>
std::optional<Result> select_take_first(Tuple& sources) {
  if constexpr (I == std::tuple_size_v<Tuple>) {
    return std::nullopt;
  } else {
    if (auto item = select_take(std::get<I>(sources))) {
      return Result(std::in_place_index<I>, std::move(*item));
    }
    return select_take_first<I + 1, Result>(sources);
  }
}

template <class... S>
boost::asio::awaitable<SelectResult<S...>> select_impl(std::tuple<S...> sources) {
  using Result = SelectResult<S...>;
  constexpr std::size_t kDeadlines = (std::size_t{std::is_same_v<std::remove_cvref_t<S>, Deadline>} + ... + 0);
  static_assert(kDeadlines <= 1, "select takes at most one Deadline");
  for (;;) {
    if (auto result = select_take_first<0, Result>(sources)) {
      co_return std::move(*result);
    }
    Notify signal;
    std::array<ReadyLink, sizeof...(S)> links;  // destroyed (unregistered) before `signal`
    const Deadline* deadline = nullptr;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            auto& source = std::get<I>(sources);
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(source)>, Deadline>) {
              deadline = &source;
            } else {
              select_watch(source, links[I], signal);
            }
          }(),
          ...);
    }(std::index_sequence_for<S...>{});
    if (deadline != nullptr) {
      auto waited = signal.wait_until(deadline->clock, deadline->mono_ms);
      static_cast<void>(co_await std::move(waited));
    } else {
      co_await signal.wait();
    }
  }
}

template <class... S>
std::optional<SelectResult<S...>> blocking_select_impl(std::chrono::steady_clock::time_point until,
                                                       std::tuple<S&...> sources) {
  using Result = SelectResult<S...>;
  for (;;) {
    if (auto result = select_take_first<0, Result>(sources)) {
      return result;
    }
    Notify signal;
    std::array<ReadyLink, sizeof...(S)> links;  // destroyed (unregistered) before `signal`
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (select_watch(std::get<I>(sources), links[I], signal), ...);
    }(std::index_sequence_for<S...>{});
    if (!signal.blocking_wait_until(until)) {
      return select_take_first<0, Result>(sources);
    }
  }
}

}  // namespace detail

// `select` for named threads over queues, broadcasts and notifies (no Deadline): blocks until one
// source has an item and returns it, earlier sources winning ties, or nullopt once `until` passed
// with nothing ready.
template <class... S>
  requires(sizeof...(S) > 0)
[[nodiscard]] std::optional<detail::SelectResult<S...>> blocking_select(std::chrono::steady_clock::time_point until,
                                                                        S&... sources) {
  return detail::blocking_select_impl<S...>(until, std::tuple<S&...>(sources...));
}

// Waits until one source has an item and returns it (see the file comment). Throws
// operation_aborted when cancelled; nothing is taken then.
template <class... S>
  requires(sizeof...(S) > 0)
[[nodiscard]] boost::asio::awaitable<detail::SelectResult<S...>> select(S&&... sources) {
  return detail::select_impl<S...>(std::tuple<S...>(std::forward<S>(sources)...));
}

}  // namespace qv::async
