// main/session_hooks.cpp - the session hooks forwarded to the application state.
#include "main/session_hooks.hpp"

namespace qv::app::main {

// Forwards the session hooks to the application state; login and logout first copy the shared
// pointer into their own coroutine frame, so the state outlives the await even if the hooks object
// is destroyed meanwhile.
boost::asio::awaitable<void> AppStateHooks::on_login() {
  const std::shared_ptr<const shell::AppState> state = state_;
  co_await state->on_login();
}

boost::asio::awaitable<void> AppStateHooks::on_logout() {
  const std::shared_ptr<const shell::AppState> state = state_;
  co_await state->on_logout();
}

boost::asio::awaitable<void> AppStateHooks::stop_capture() { co_await stop_capture_(); }

void AppStateHooks::restart_control() { state_->restart_control(); }

}  // namespace qv::app::main
