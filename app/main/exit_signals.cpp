// main/exit_signals.cpp - the signal set whose signals become quit requests.
#include "main/exit_signals.hpp"

#include <csignal>
#include <optional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "qv/log/log.hpp"

namespace qv::app::main {
namespace {

constexpr log::Target kLog{"agent"};

}  // namespace

boost::asio::awaitable<void> exit_signals_task(qv::shell::ShellHost& shell) {
  boost::asio::signal_set signals(co_await boost::asio::this_coro::executor, SIGTERM, SIGINT);
  for (;;) {
    auto [error, number] = co_await signals.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return;
    kLog.info("agent.signal", {{"signal", std::string(number == SIGTERM ? "SIGTERM" : "SIGINT")}});
    shell.request_exit(std::nullopt);
  }
}

}  // namespace qv::app::main
