// platform/cloud/metrics_api.cpp - the live-detail binding over get_json.
#include "platform/cloud/metrics_api.hpp"

#include <utility>

namespace qv::app::platform::cloud {

std::string live_detail_path(const PathSegment& live_id) {
  return std::string(kLiveDetailPathPrefix) + live_id.encoded();
}

Call<LiveDetail> fetch_live_detail(http::ApiClient client, std::string access_token, PathSegment live_id) {
  return http::get_json<LiveDetail>(std::move(client), http::Method::Get, live_detail_path(live_id),
                                    std::move(access_token));
}

}  // namespace qv::app::platform::cloud
