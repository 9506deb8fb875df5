// main/exit_signals.cpp - the signal set whose signals start the exit path.
#include "main/exit_signals.hpp"

#include <csignal>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/log/log.hpp"

namespace qv::app::main {
namespace {

// Waits for SIGTERM or SIGINT in a loop, logs each one and hands it to the exit hook; the wait is
// renewed afterwards, so a repeated signal takes the same route.
constexpr log::Target kLog{"agent"};

}  // namespace

boost::asio::awaitable<void> exit_signals_task(shell::ExitHook& exit_hook, std::function<bool()> unsaved) {
  boost::asio::signal_set signals(co_await boost::asio::this_coro::executor, SIGTERM, SIGINT);
  for (;;) {
    // as_tuple delivers a failed or cancelled wait as a value instead of an exception, which lets
    // the task end quietly.
    auto [error, number] = co_await signals.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return;
    const std::string name = number == SIGTERM ? "SIGTERM" : "SIGINT";
    kLog.info("agent.signal", {{"signal", name}});
    if (unsaved()) kLog.warn("agent.unsaved_dropped", {{"signal", name}});
    exit_hook.spawn_exit_task();
  }
}

}  // namespace qv::app::main
