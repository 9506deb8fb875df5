// main/session_hooks.hpp - the session code's hooks over the application state.
//
// `AppStateHooks` implements the session code's `SessionHooks` port: the login, logout and
// control restart are the application state's own (`AppState::on_login`, `on_logout`,
// `restart_control`); the capture stop before a logout or an account deletion is `stop_capture`.
//
// Lives on: any thread; the hooks keep nothing between calls and may run several at once.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "auth/session_hooks.hpp"
#include "shell/app_state.hpp"

namespace qv::app::main {

class AppStateHooks final : public auth::SessionHooks {
 public:
  using StopCapture = std::function<boost::asio::awaitable<void>()>;

  AppStateHooks(std::shared_ptr<const shell::AppState> state, StopCapture stop_capture)
      : state_(std::move(state)), stop_capture_(std::move(stop_capture)) {}

  boost::asio::awaitable<void> on_login() override;
  boost::asio::awaitable<void> on_logout() override;
  boost::asio::awaitable<void> stop_capture() override;
  void restart_control() override;

 private:
  std::shared_ptr<const shell::AppState> state_;
  StopCapture stop_capture_;
};

}  // namespace qv::app::main
