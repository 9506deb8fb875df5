// auth/auth_api.hpp - the session requests sent without an access token.
//
// Login, registration, the forgotten-password request and the refresh carry credentials in their
// bodies and no Authorization header; their bodies go out with keys in the order declared here.
// The client never logs request or answer bodies, so passwords and tokens stay out of the logs.
//
// Lives on: the calling task (see platform/http/json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/cloud/call.hpp"
#include "platform/cloud/session_records.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::auth {

inline constexpr std::string_view kLoginPath = "/v1/auth/login";
inline constexpr std::string_view kRegisterPath = "/v1/auth/register";
inline constexpr std::string_view kRefreshPath = "/v1/auth/refresh";
inline constexpr std::string_view kForgotPasswordPath = "/v1/auth/password/forgot";

struct LoginRequest {
  std::string email;
  std::string password;
  std::string client = "agent";
};

constexpr auto json_shape(std::type_identity<LoginRequest>) {
  return json::record<LoginRequest>("LoginRequest", json::field("email", &LoginRequest::email),
                                    json::field("password", &LoginRequest::password),
                                    json::field("client", &LoginRequest::client));
}

struct RegisterRequest {
  std::string email;
  std::string password;
  std::string language;
  bool accept_terms = true;
  std::string client = "agent";
};

constexpr auto json_shape(std::type_identity<RegisterRequest>) {
  return json::record<RegisterRequest>(
      "RegisterRequest", json::field("email", &RegisterRequest::email),
      json::field("password", &RegisterRequest::password), json::field("language", &RegisterRequest::language),
      json::field("accept_terms", &RegisterRequest::accept_terms), json::field("client", &RegisterRequest::client));
}

struct RefreshRequest {
  std::string refresh_token;
};

constexpr auto json_shape(std::type_identity<RefreshRequest>) {
  return json::record<RefreshRequest>("RefreshRequest", json::field("refresh_token", &RefreshRequest::refresh_token));
}

struct ForgotPasswordRequest {
  std::string email;
};

constexpr auto json_shape(std::type_identity<ForgotPasswordRequest>) {
  return json::record<ForgotPasswordRequest>("ForgotPasswordRequest",
                                             json::field("email", &ForgotPasswordRequest::email));
}

// POST "/v1/auth/login".
[[nodiscard]] platform::cloud::Call<platform::cloud::SessionResponse> send_login(platform::http::ApiClient client,
                                                                                 LoginRequest request);
// POST "/v1/auth/register".
[[nodiscard]] platform::cloud::Call<platform::cloud::SessionResponse> send_register(platform::http::ApiClient client,
                                                                                    RegisterRequest request);
// POST "/v1/auth/refresh".
[[nodiscard]] platform::cloud::Call<platform::cloud::SessionResponse> send_refresh(platform::http::ApiClient client,
                                                                                   RefreshRequest request);
// POST "/v1/auth/password/forgot"; any answer body is read as free JSON.
[[nodiscard]] platform::cloud::Call<json::Value> send_forgot_password(platform::http::ApiClient client,
                                                                      ForgotPasswordRequest request);

}  // namespace qv::app::auth
