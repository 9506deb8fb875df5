// platform/cloud/tiktok_api.cpp - the TikTok link and regional gift bindings over get_json and
// send_json.
#include "platform/cloud/tiktok_api.hpp"

#include <utility>

namespace qv::app::platform::cloud {

using http::Method;

Call<DeleteTikTokDto> delete_tiktok_link(http::ApiClient client, std::string access_token) {
  return http::get_json<DeleteTikTokDto>(std::move(client), Method::Delete, std::string(kTikTokLinkPath),
                                         std::move(access_token));
}

Call<LinkTikTokResponse> link_tiktok_manual(http::ApiClient client, std::string access_token,
                                            ManualTikTokLinkRequest request) {
  return http::send_json<LinkTikTokResponse>(std::move(client), Method::Post, std::string(kTikTokManualLinkPath),
                                             std::move(access_token), request);
}

Call<LinkTikTokResponse> link_tiktok_verified(http::ApiClient client, std::string access_token,
                                              VerifiedTikTokLinkRequest request) {
  return http::send_json<LinkTikTokResponse>(std::move(client), Method::Post, std::string(kTikTokLinkPath),
                                             std::move(access_token), request);
}

Call<FillUserIdResponse> fill_tiktok_user_id(http::ApiClient client, std::string access_token,
                                             FillUserIdRequest request) {
  return http::send_json<FillUserIdResponse>(std::move(client), Method::Post, std::string(kTikTokUserIdPath),
                                             std::move(access_token), request);
}

Call<json::Value> upload_regional_gifts(http::ApiClient client, std::string access_token,
                                        RegionalGiftsRequest request) {
  return http::send_json<json::Value>(std::move(client), Method::Post, std::string(kRegionalGiftsPath),
                                      std::move(access_token), request);
}

}  // namespace qv::app::platform::cloud
