// preferences/account_port.hpp - what the preferences need of the account subsystem.
//
// The signed-in user (a session in the state "authenticated" or "password_change_required") and
// the authenticated-request wrapper: `authed` runs one cloud call with the user's access token,
// fails with NotLoggedIn without calling it when nobody is signed in, and after a 401
// "AUTH_TOKEN_EXPIRED" refreshes the session once and repeats the call once. The account area
// implements it over its session store and token manager; tests use a fake.
//
// Lives on: any thread; implementations are shared by every preferences call.
// Errors: qv::app::platform::AuthError from `authed`.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/auth_error.hpp"
#include "platform/http/json_request.hpp"
#include "preferences/preferences.hpp"

namespace qv::app::preferences {

// One preferences request, given the access token to send.
using PreferencesCall =
    std::function<boost::asio::awaitable<platform::http::JsonAnswer<RemotePreferences>>(std::string access_token)>;

// The record, the empty answer (204 or an empty body), or the failure.
using PreferencesAnswer = std::expected<std::optional<RemotePreferences>, platform::AuthError>;

class AccountPort {
 public:
  virtual ~AccountPort() = default;

  // The signed-in user's id; nullopt when nobody is signed in.
  [[nodiscard]] virtual std::optional<std::string> signed_in_user_id() const = 0;

  [[nodiscard]] virtual boost::asio::awaitable<PreferencesAnswer> authed(PreferencesCall call) = 0;
};

}  // namespace qv::app::preferences
