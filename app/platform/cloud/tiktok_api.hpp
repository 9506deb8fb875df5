// platform/cloud/tiktok_api.hpp - the TikTok link and regional gift bindings.
//
// The account keeps at most one linked TikTok account; these bindings remove it, set it by hand,
// set it after the agent verified ownership in Chrome, fill in its numeric id, and upload the gift
// list seen in a region. Each is fixed to its method, path, body and answer record and answers the
// record, the empty result or the `ApiError` (call.hpp); paths carry no query. Callers run them
// inside the authenticated-request wrapper and decide what the outcome words mean.
//
// Lives on: the calling task (see json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <string>
#include <string_view>

#include "platform/cloud/call.hpp"
#include "platform/cloud/tiktok_records.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::platform::cloud {

inline constexpr std::string_view kTikTokLinkPath = "/v1/account/links/tiktok";
inline constexpr std::string_view kTikTokManualLinkPath = "/v1/account/links/tiktok/manual";
inline constexpr std::string_view kTikTokUserIdPath = "/v1/account/links/tiktok/user-id";
inline constexpr std::string_view kRegionalGiftsPath = "/v1/agent/gifts/regional";

// DELETE "/v1/account/links/tiktok", no body.
[[nodiscard]] Call<DeleteTikTokDto> delete_tiktok_link(http::ApiClient client, std::string access_token);

// POST "/v1/account/links/tiktok/manual".
[[nodiscard]] Call<LinkTikTokResponse> link_tiktok_manual(http::ApiClient client, std::string access_token,
                                                          ManualTikTokLinkRequest request);

// POST "/v1/account/links/tiktok".
[[nodiscard]] Call<LinkTikTokResponse> link_tiktok_verified(http::ApiClient client, std::string access_token,
                                                            VerifiedTikTokLinkRequest request);

// POST "/v1/account/links/tiktok/user-id".
[[nodiscard]] Call<FillUserIdResponse> fill_tiktok_user_id(http::ApiClient client, std::string access_token,
                                                           FillUserIdRequest request);

// POST "/v1/agent/gifts/regional"; any answer body is read as free JSON, for the caller to drop.
[[nodiscard]] Call<json::Value> upload_regional_gifts(http::ApiClient client, std::string access_token,
                                                      RegionalGiftsRequest request);

}  // namespace qv::app::platform::cloud
