// live_profiles/services/cloud_http.hpp - the cloud profile calls over the cloud API client.
//
// Every call runs through `authed_request` (the access token, one renewal and one repeat after
// "AUTH_TOKEN_EXPIRED"); ids go into the path as encoded segments and the delete's version through
// the form encoder (platform/cloud/json_endpoint.hpp). Failures are sorted into `CloudError`: no
// session -> NoSession; no answer -> Unavailable; 403 "IMP_FORBIDDEN" or "COMMON_FEATURE_DISABLED"
// -> Disabled; 404 -> NotFound; 409 "LIVE_PROFILE_VERSION_CONFLICT" -> Conflict with the server's
// version and deleted flag from the details; 429 and 5xx -> Unavailable; the rest -> Other.
//
// Lives on: any thread; calls are independent.
// Errors: CloudError.
#pragma once

#include "auth/token_manager.hpp"
#include "live_profiles/services/cloud_profiles.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::live_profiles {

class CloudProfilesClient final : public CloudProfiles {
 public:
  CloudProfilesClient(platform::http::ApiClient api, auth::TokenManager tokens);

  [[nodiscard]] CloudResult<CloudList> list() override;
  [[nodiscard]] CloudResult<CloudProfile> get(std::string profile_id) override;
  [[nodiscard]] CloudResult<CloudProfile> put(std::string profile_id, std::int64_t expected_version,
                                              json::Value document) override;
  [[nodiscard]] CloudResult<void> remove(std::string profile_id, std::int64_t expected_version) override;

 private:
  platform::http::ApiClient api_;
  auth::TokenManager tokens_;
};

// The list in a list answer (see cloud_profiles.hpp); an answer of the wrong shape is none.
[[nodiscard]] std::optional<CloudList> read_cloud_list(const json::Value& answer);
// The profile of a get or put answer: `profile` must be an object; its version is its own
// `profile_version` when that is a 64-bit integer, else 0.
[[nodiscard]] std::expected<CloudProfile, CloudError> read_cloud_profile(const std::optional<json::Value>& answer);

}  // namespace qv::app::live_profiles
