// auth/session_hooks.hpp - what the rest of the application does when a session begins or ends.
//
// The agent implements this port over the application state's hooks and the capture service
// (main/session_hooks.hpp): `on_login` runs after every established session (it starts the
// control channel and pulls the user's remote preferences), `on_logout` after a logout or an
// account deletion (it stops the control channel and resets the theme), `stop_capture` before
// either ends the session, and `restart_control` starts, in the background, the control channel's
// restart on new tokens after a password change. None of them reports a failure to the session
// code.
//
// Lives on: any thread; implementations are called from runtime tasks, several at once.
#pragma once

#include <boost/asio/awaitable.hpp>

namespace qv::app::auth {

class SessionHooks {
 public:
  virtual ~SessionHooks() = default;

  [[nodiscard]] virtual boost::asio::awaitable<void> on_login() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<void> on_logout() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<void> stop_capture() = 0;
  // Returns at once; the restart runs as a task of its own.
  virtual void restart_control() = 0;
};

}  // namespace qv::app::auth
