// platform/cloud/metrics_api.hpp - the live-detail binding of the metrics screens.
//
// The live id is one percent-encoded path segment (path_segment.hpp). Answers the record, the
// empty result or the `ApiError` (call.hpp).
//
// Lives on: the calling task (see json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <string>
#include <string_view>

#include "platform/cloud/call.hpp"
#include "platform/cloud/metrics_records.hpp"
#include "platform/cloud/path_segment.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::platform::cloud {

inline constexpr std::string_view kLiveDetailPathPrefix = "/v1/metrics/lives/";

// "/v1/metrics/lives/" followed by the encoded id.
[[nodiscard]] std::string live_detail_path(const PathSegment& live_id);

// GET `live_detail_path(live_id)`.
[[nodiscard]] Call<LiveDetail> fetch_live_detail(http::ApiClient client, std::string access_token, PathSegment live_id);

}  // namespace qv::app::platform::cloud
