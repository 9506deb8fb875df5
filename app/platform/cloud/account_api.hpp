// platform/cloud/account_api.hpp - the account and session bindings.
//
// One function per endpoint, each fixed to its method, path, request record and answer record.
// Every binding takes the `ApiClient` and the access token (sent as the bearer credential) and
// answers the record, the empty result or the `ApiError` (call.hpp); it keeps no state and
// retries nothing, so any number may run at once. Callers run them inside the authenticated-
// request wrapper, which owns the one retry after an expired token.
//
// Lives on: the calling task (see json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <string>
#include <string_view>

#include "platform/cloud/account_records.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/session_records.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::platform::cloud {

inline constexpr std::string_view kLogoutPath = "/v1/auth/logout";
inline constexpr std::string_view kChangePasswordPath = "/v1/auth/password/change";
inline constexpr std::string_view kMePath = "/v1/auth/me";
inline constexpr std::string_view kResendVerificationPath = "/v1/auth/email/verification/resend";
inline constexpr std::string_view kChangeEmailPath = "/v1/account/email";
inline constexpr std::string_view kAccountPath = "/v1/account";
inline constexpr std::string_view kLinksPath = "/v1/account/links";
inline constexpr std::string_view kRobloxLinkPath = "/v1/account/links/roblox";

// POST "/v1/auth/logout" with {"scope":"session"}; any answer body is read as free JSON.
[[nodiscard]] Call<json::Value> logout(http::ApiClient client, std::string access_token);

// POST "/v1/auth/password/change".
[[nodiscard]] Call<SessionResponse> change_password(http::ApiClient client, std::string access_token,
                                                    ChangePasswordRequest request);

// GET "/v1/auth/me".
[[nodiscard]] Call<MeResponse> fetch_me(http::ApiClient client, std::string access_token);

// POST "/v1/auth/email/verification/resend" with {}.
[[nodiscard]] Call<ResendResult> resend_verification(http::ApiClient client, std::string access_token);

// PUT "/v1/account/email".
[[nodiscard]] Call<ChangeEmailResult> change_email(http::ApiClient client, std::string access_token,
                                                   ChangeEmailRequest request);

// DELETE "/v1/account" with the current password; any answer body is read as free JSON.
[[nodiscard]] Call<json::Value> delete_account(http::ApiClient client, std::string access_token,
                                               DeleteAccountRequest request);

// GET "/v1/account/links".
[[nodiscard]] Call<LinksDto> fetch_links(http::ApiClient client, std::string access_token);

// GET "/v1/account/links", the TikTok link only.
[[nodiscard]] Call<LinksView> fetch_links_view(http::ApiClient client, std::string access_token);

// PUT "/v1/account/links/roblox".
[[nodiscard]] Call<SetRobloxDto> set_roblox_link(http::ApiClient client, std::string access_token,
                                                 SetRobloxRequest request);

// "/v1/account/links/roblox/lookup?roblox_user_id=<id>", the id form-encoded (decimal digits
// come out unchanged).
[[nodiscard]] std::string roblox_lookup_path(std::string_view roblox_user_id);

// GET `roblox_lookup_path(roblox_user_id)`.
[[nodiscard]] Call<RobloxLookupDto> lookup_roblox_user(http::ApiClient client, std::string access_token,
                                                       std::string roblox_user_id);

}  // namespace qv::app::platform::cloud
