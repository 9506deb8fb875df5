// platform/cloud/roblox_api.cpp - the Roblox mailboxes binding over get_json.
#include "platform/cloud/roblox_api.hpp"

#include <utility>

namespace qv::app::platform::cloud {

Call<MailboxesResponse> fetch_roblox_mailboxes(http::ApiClient client, std::string access_token) {
  return http::get_json<MailboxesResponse>(std::move(client), http::Method::Get, std::string(kRobloxMailboxesPath),
                                           std::move(access_token));
}

}  // namespace qv::app::platform::cloud
