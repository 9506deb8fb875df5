// account/services/app_session_hooks.hpp - what the application does when a session begins or ends.
//
// `AppSessionHooks` implements the session code's `SessionHooks` port over the application's own
// pieces, each handed in as a callable so this file knows none of their areas:
// - `on_login` starts the control channel in a background task (not awaited, outcome not looked
//   at), then awaits the preferences sync; a failed sync is logged ("preferences.sync_failed",
//   warning, field `error`) and otherwise dropped;
// - `on_logout` awaits the control channel's stop, then the preferences reset; a failed reset is
//   logged ("preferences.logout_reset_failed") and dropped;
// - `restart_control` starts a background task that stops and then starts the control channel;
// - `stop_capture` forwards to the capture service.
// `apply_ui_language` makes the stored language the process's UI language once at start-up; a
// failed read leaves it as it was, without a log.
//
// Lives on: any thread; the hooks keep nothing between calls and may run several at once.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "auth/session_hooks.hpp"
#include "platform/errors/platform_error.hpp"

namespace qv::app::account {

struct SessionHookParts {
  using Step = std::function<boost::asio::awaitable<void>()>;
  using FallibleStep = std::function<boost::asio::awaitable<std::expected<void, platform::PlatformError>>()>;

  Step start_control;
  Step stop_control;
  FallibleStep sync_preferences;   // the preferences sync after a login
  FallibleStep reset_preferences;  // the preferences reset after a logout
  Step stop_capture;
  auth::AuthService::Spawn spawn;  // background tasks
};

class AppSessionHooks final : public auth::SessionHooks {
 public:
  explicit AppSessionHooks(SessionHookParts parts) : parts_(std::move(parts)) {}

  [[nodiscard]] boost::asio::awaitable<void> on_login() override;
  [[nodiscard]] boost::asio::awaitable<void> on_logout() override;
  [[nodiscard]] boost::asio::awaitable<void> stop_capture() override;
  void restart_control() override;

 private:
  SessionHookParts parts_;
};

inline constexpr std::string_view kControlStartTask = "session-control-start";
inline constexpr std::string_view kControlRestartTask = "session-control-restart";

// Reads the stored language with `read_language` and hands it to `set_language`; a failed read
// does nothing.
[[nodiscard]] boost::asio::awaitable<void> apply_ui_language(
    std::function<boost::asio::awaitable<std::expected<std::string, platform::PlatformError>>()> read_language,
    std::function<void(std::string_view)> set_language);

}  // namespace qv::app::account
