// auth/auth_api.cpp - the token-less session requests over send_json.
#include "auth/auth_api.hpp"

#include <utility>

#include "platform/http/json_request.hpp"

namespace qv::app::auth {

namespace cloud = platform::cloud;
namespace http = platform::http;

cloud::Call<cloud::SessionResponse> send_login(http::ApiClient client, LoginRequest request) {
  return http::send_json<cloud::SessionResponse>(std::move(client), http::Method::Post, std::string(kLoginPath),
                                                 std::nullopt, request);
}

cloud::Call<cloud::SessionResponse> send_register(http::ApiClient client, RegisterRequest request) {
  return http::send_json<cloud::SessionResponse>(std::move(client), http::Method::Post, std::string(kRegisterPath),
                                                 std::nullopt, request);
}

cloud::Call<cloud::SessionResponse> send_refresh(http::ApiClient client, RefreshRequest request) {
  return http::send_json<cloud::SessionResponse>(std::move(client), http::Method::Post, std::string(kRefreshPath),
                                                 std::nullopt, request);
}

cloud::Call<json::Value> send_forgot_password(http::ApiClient client, ForgotPasswordRequest request) {
  return http::send_json<json::Value>(std::move(client), http::Method::Post, std::string(kForgotPasswordPath),
                                      std::nullopt, request);
}

}  // namespace qv::app::auth
