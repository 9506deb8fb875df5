// capture/gates/account_cut.hpp - stops a running capture when the cloud reports the account deleted.
//
// Reads the control channel's server messages; a message whose reason is exactly
// "account_deleted" writes "capture.account_deleted_stop" (warning) and runs the stop to its end
// before the next message is read; other messages are ignored. A subscription that fell behind
// writes "capture.account_cut.lagged" (warning; lost) and goes on with the oldest message still
// held. The task ends when the channel closes. `reason_of` maps a message to its reason text, if
// it has one, so the gate needs nothing else of the channel's message type.
//
// Lives on: one task of the runtime, spawned once by the setup step.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "capture/gates/capture_stopper.hpp"
#include "qv/async/broadcast.hpp"

namespace qv::app::capture {

inline constexpr std::string_view kAccountDeletedReason = "account_deleted";

namespace detail {
void log_account_deleted_stop();
void log_account_cut_lagged(std::uint64_t lost);
}  // namespace detail

template <class Message, class ReasonOf>
[[nodiscard]] boost::asio::awaitable<void> run_account_cut(async::BroadcastReceiver<Message> messages, ReasonOf reason_of,
                                                           CaptureStopper& stopper) {
  for (;;) {
    async::BroadcastItem<Message> item = co_await messages.recv();
    if (std::holds_alternative<async::Closed>(item)) co_return;
    if (const auto* lagged = std::get_if<async::Lagged>(&item)) {
      detail::log_account_cut_lagged(lagged->missed);
      continue;
    }
    const std::optional<std::string_view> reason = reason_of(std::get<Message>(item));
    if (reason && *reason == kAccountDeletedReason) {
      detail::log_account_deleted_stop();
      co_await stopper.stop_capture();
    }
  }
}

}  // namespace qv::app::capture
