// platform/errors/auth_error.hpp - the error of an authenticated cloud call.
//
// The authenticated-request wrapper of the account area fails with one of these: no session, the
// session ended by the cloud, a validation failure (a translation key, or one field), a failed
// cloud call, or a local failure. Commands turn it into a `CommandError` with
// `command_error_from_auth` (conversions.hpp).
//
// Lives on: any thread (plain value).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/http/api_error.hpp"

namespace qv::app::platform {

struct AuthError {
  // No session, or no usable token.
  struct NotLoggedIn {
    friend bool operator==(const NotLoggedIn&, const NotLoggedIn&) = default;
  };
  // The cloud ended the session with this code.
  struct SessionEnded {
    std::string code;
    friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
  };
  // A check failed; `key` is the translation key the UI shows.
  struct Validation {
    std::string key;
    std::optional<std::string> param;
    friend bool operator==(const Validation&, const Validation&) = default;
  };
  // One field failed a rule.
  struct Field {
    std::string field;
    std::string rule;
    std::optional<std::string> param;
    friend bool operator==(const Field&, const Field&) = default;
  };
  struct Api {
    http::ApiError error;
    friend bool operator==(const Api&, const Api&) = default;
  };
  // A local failure, in Spanish ("/v1/auth/me sin cuerpo").
  struct Local {
    std::string message;
    friend bool operator==(const Local&, const Local&) = default;
  };

  std::variant<NotLoggedIn, SessionEnded, Validation, Field, Api, Local> value;

  friend bool operator==(const AuthError&, const AuthError&) = default;
};

}  // namespace qv::app::platform
