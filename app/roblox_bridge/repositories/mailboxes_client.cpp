// roblox_bridge/repositories/mailboxes_client.cpp - the mailboxes binding behind the session.
#include "roblox_bridge/repositories/mailboxes_client.hpp"

#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/roblox_api.hpp"
#include "platform/errors/conversions.hpp"

namespace qv::app::roblox_bridge {
namespace {

boost::asio::awaitable<std::expected<Mailboxes, std::string>> fetch_once(auth::TokenManager tokens,
                                                                          platform::http::ApiClient api) {
  auto attempt = [api](std::string token) { return platform::cloud::fetch_roblox_mailboxes(api, std::move(token)); };
  auto pending = auth::authed_request(std::move(tokens), std::move(attempt));
  auto answer = co_await std::move(pending);
  auto body = platform::cloud::require_body(std::move(answer), platform::cloud::kRobloxMailboxesPath);
  if (!body) co_return std::unexpected(platform::command_error_from_auth(std::move(body.error())).code);
  co_return std::move(body->mailboxes);
}

}  // namespace

MailboxesFetch cloud_mailboxes(auth::TokenManager tokens, platform::http::ApiClient api) {
  return [tokens = std::move(tokens), api = std::move(api)] { return fetch_once(tokens, api); };
}

}  // namespace qv::app::roblox_bridge
