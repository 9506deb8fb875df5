// roblox_bridge/repositories/mailboxes_client.hpp - the cloud's mailbox list for the signed-in user.
//
// `cloud_mailboxes` GETs "/v1/agent/roblox/mailboxes" inside the authenticated-request wrapper
// (one token renewal and one repeat after "AUTH_TOKEN_EXPIRED"). A failure answers the code the
// UI would get for it as a command error: "NETWORK" when the cloud cannot be reached,
// "AUTH_TOKEN_INVALID" with nobody signed in, a known cloud code as it is, else
// "COMMON_INTERNAL" (an empty answer included).
//
// Lives on: the calling task.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "platform/cloud/roblox_records.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::roblox_bridge {

using Mailboxes = std::vector<platform::cloud::ServerMailbox>;
// One fetch of the list: the mailboxes, or the failure's code.
using MailboxesFetch = std::function<boost::asio::awaitable<std::expected<Mailboxes, std::string>>()>;

[[nodiscard]] MailboxesFetch cloud_mailboxes(auth::TokenManager tokens, platform::http::ApiClient api);

}  // namespace qv::app::roblox_bridge
