// platform/cloud/session_records.hpp - the session answer of login, refresh and password change.
//
// `SessionUser` is the signed-in account as the cloud describes it: "user_id" and "email" are
// required, "roles" defaults to an empty list and "email_verified" to false (a user the cloud
// says nothing about is not taken as verified). In `SessionResponse` a "user" of null means no
// user record.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

struct SessionUser {
  std::string user_id;
  std::string email;
  bool email_verified = false;
  std::vector<std::string> roles;

  friend bool operator==(const SessionUser&, const SessionUser&) = default;
};

constexpr auto json_shape(std::type_identity<SessionUser>) {
  return json::record<SessionUser>("SessionUser", json::field("user_id", &SessionUser::user_id),
                                   json::field("email", &SessionUser::email),
                                   json::field("email_verified", &SessionUser::email_verified, json::kDefault),
                                   json::field("roles", &SessionUser::roles, json::kDefault));
}

struct SessionResponse {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;          // seconds
  std::uint64_t refresh_expires_in = 0;  // seconds
  bool must_change_password = false;
  std::optional<SessionUser> user;  // null: no user record

  friend bool operator==(const SessionResponse&, const SessionResponse&) = default;
};

constexpr auto json_shape(std::type_identity<SessionResponse>) {
  return json::record<SessionResponse>("SessionResponse", json::field("access_token", &SessionResponse::access_token),
                                       json::field("refresh_token", &SessionResponse::refresh_token),
                                       json::field("expires_in", &SessionResponse::expires_in),
                                       json::field("refresh_expires_in", &SessionResponse::refresh_expires_in),
                                       json::field("must_change_password", &SessionResponse::must_change_password),
                                       json::field("user", &SessionResponse::user));
}

}  // namespace qv::app::platform::cloud
