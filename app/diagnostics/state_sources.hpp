// diagnostics/state_sources.hpp - what an export reads from the other areas of the agent.
//
// The diagnostics bundle describes settings, preferences, the session and connectivity, which
// other areas own. They answer through this port, in the shapes below; the agent's adapter
// forwards to `PreferencesService::get`, `SettingsService::local_api_port`,
// `AutostartPort::is_enabled`, the connectivity monitor, the session repository and the session
// store.
//
// Lives on: the awaitable calls run on the calling task's executor and do their own blocking work
// on the blocking pool; the plain calls copy state out under the owners' short locks.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors/platform_error.hpp"
#include "qv/json/value.hpp"

namespace qv::app::diagnostics {

// The effective preferences.
struct PreferencesFacts {
  std::string language;  // "es"
  std::string theme;     // "dark"
};

enum class SessionState : std::uint8_t { LoggedOut, Authenticated, PasswordChangeRequired };

// The signed-in user, when there is one.
struct SessionUser {
  std::string user_id;
  std::string email;  // masked before it is written anywhere
  std::vector<std::string> roles;
  bool must_change_password = false;
  std::int64_t logged_in_at_ms = 0;
};

struct SessionFacts {
  SessionState state = SessionState::LoggedOut;
  SessionUser user;  // ignored while logged out
};

struct ConnectivityFacts {
  json::Value status = json::Value::object();  // the monitor's status as a free value
  std::optional<std::string> last_error;       // the last recorded failure's text
};

class StateSources {
 public:
  virtual ~StateSources() = default;

  [[nodiscard]] virtual boost::asio::awaitable<std::expected<PreferencesFacts, platform::PlatformError>>
  preferences() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::uint16_t, platform::PlatformError>>
  local_api_port() = 0;
  // The login item's state; an error when the desktop cannot tell.
  [[nodiscard]] virtual std::expected<bool, platform::PlatformError> autostart_enabled() = 0;
  [[nodiscard]] virtual ConnectivityFacts connectivity() = 0;
  // The refresh token's expiry of the stored session row; nullopt when no row is stored.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::optional<std::int64_t>, platform::PlatformError>>
  stored_refresh_expires_at_ms() = 0;
  [[nodiscard]] virtual SessionFacts session() = 0;
};

}  // namespace qv::app::diagnostics
