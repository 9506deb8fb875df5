// platform/cloud/roblox_api.hpp - the Roblox mailboxes binding.
//
// Answers the mailbox view, the empty result or the `ApiError` (call.hpp).
//
// Lives on: the calling task (see json_request.hpp).
// Errors: qv::app::platform::http::ApiError.
#pragma once

#include <string>
#include <string_view>

#include "platform/cloud/call.hpp"
#include "platform/cloud/roblox_records.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::platform::cloud {

inline constexpr std::string_view kRobloxMailboxesPath = "/v1/agent/roblox/mailboxes";

// GET "/v1/agent/roblox/mailboxes".
[[nodiscard]] Call<MailboxesResponse> fetch_roblox_mailboxes(http::ApiClient client, std::string access_token);

}  // namespace qv::app::platform::cloud
