// platform/cloud/account_api.cpp - the account and session bindings over get_json and send_json.
#include "platform/cloud/account_api.hpp"

#include <utility>

#include "qv/text/encoding.hpp"

namespace qv::app::platform::cloud {

using http::Method;

Call<json::Value> logout(http::ApiClient client, std::string access_token) {
  return http::send_json<json::Value>(std::move(client), Method::Post, std::string(kLogoutPath),
                                      std::move(access_token), LogoutRequest{});
}

Call<SessionResponse> change_password(http::ApiClient client, std::string access_token, ChangePasswordRequest request) {
  return http::send_json<SessionResponse>(std::move(client), Method::Post, std::string(kChangePasswordPath),
                                          std::move(access_token), request);
}

Call<MeResponse> fetch_me(http::ApiClient client, std::string access_token) {
  return http::get_json<MeResponse>(std::move(client), Method::Get, std::string(kMePath), std::move(access_token));
}

Call<ResendResult> resend_verification(http::ApiClient client, std::string access_token) {
  return http::send_json<ResendResult>(std::move(client), Method::Post, std::string(kResendVerificationPath),
                                       std::move(access_token), json::Value::object());
}

Call<ChangeEmailResult> change_email(http::ApiClient client, std::string access_token, ChangeEmailRequest request) {
  return http::send_json<ChangeEmailResult>(std::move(client), Method::Put, std::string(kChangeEmailPath),
                                            std::move(access_token), request);
}

Call<json::Value> delete_account(http::ApiClient client, std::string access_token, DeleteAccountRequest request) {
  return http::send_json<json::Value>(std::move(client), Method::Delete, std::string(kAccountPath),
                                      std::move(access_token), request);
}

Call<LinksDto> fetch_links(http::ApiClient client, std::string access_token) {
  return http::get_json<LinksDto>(std::move(client), Method::Get, std::string(kLinksPath), std::move(access_token));
}

Call<LinksView> fetch_links_view(http::ApiClient client, std::string access_token) {
  return http::get_json<LinksView>(std::move(client), Method::Get, std::string(kLinksPath), std::move(access_token));
}

Call<SetRobloxDto> set_roblox_link(http::ApiClient client, std::string access_token, SetRobloxRequest request) {
  return http::send_json<SetRobloxDto>(std::move(client), Method::Put, std::string(kRobloxLinkPath),
                                       std::move(access_token), request);
}

std::string roblox_lookup_path(std::string_view roblox_user_id) {
  text::FormQuery query;
  query.add("roblox_user_id", roblox_user_id);
  return std::string(kRobloxLinkPath) + "/lookup?" + query.str();
}

Call<RobloxLookupDto> lookup_roblox_user(http::ApiClient client, std::string access_token, std::string roblox_user_id) {
  return http::get_json<RobloxLookupDto>(std::move(client), Method::Get, roblox_lookup_path(roblox_user_id),
                                         std::move(access_token));
}

}  // namespace qv::app::platform::cloud
