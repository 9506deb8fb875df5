// account/commands/links_commands.hpp - the account screen's TikTok and Roblox link commands.
//
// `account_links_get` answers {"links":{"tiktok","roblox"},"manual_account_enabled",
// "relink_enabled"}: the cloud's links and the flags "tiktok_manual_account" and "tiktok_relink"
// (both false when the flags cannot be read). `account_tiktok_manual_set` normalises and checks the
// handle, the numeric id and the display name in that order (links_validation.hpp), sends
// {"tiktok_user_id","unique_id","nickname"} and answers the cloud's {"result","ownership","tiktok"};
// with `replace` an ownership mismatch relinks (links_service.hpp). `account_tiktok_link_delete`
// answers {"deleted","tiktok_user_id"}. `account_roblox_link_set` and `account_roblox_lookup`
// check the id and answer the cloud's record. Nothing here emits a UI event.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError "COMMON_VALIDATION_FAILED" with the rule's translation key, the cloud's link
// codes ("LINK_TIKTOK_TAKEN", "ROBLOX_LOOKUP_UNAVAILABLE", ...), "NETWORK", "AUTH_TOKEN_INVALID",
// "COMMON_INTERNAL".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "account/services/links_service.hpp"
#include "platform/cloud/account_records.hpp"
#include "platform/cloud/tiktok_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::account {

struct AccountLinksView {
  platform::cloud::LinksDto links;
  bool manual_account_enabled = false;
  bool relink_enabled = false;

  friend bool operator==(const AccountLinksView&, const AccountLinksView&) = default;
};

constexpr auto json_shape(std::type_identity<AccountLinksView>) {
  return json::record<AccountLinksView>(
      "AccountLinksView", json::field("links", &AccountLinksView::links),
      json::field("manual_account_enabled", &AccountLinksView::manual_account_enabled),
      json::field("relink_enabled", &AccountLinksView::relink_enabled));
}

struct ManualTikTokRequest {
  std::optional<std::string> tiktok_user_id;
  std::string unique_id;
  std::optional<std::string> nickname;
  bool replace = false;
};

constexpr auto json_shape(std::type_identity<ManualTikTokRequest>) {
  return json::record<ManualTikTokRequest>("ManualTikTokRequest",
                                           json::field("tiktokUserId", &ManualTikTokRequest::tiktok_user_id),
                                           json::field("uniqueId", &ManualTikTokRequest::unique_id),
                                           json::field("nickname", &ManualTikTokRequest::nickname),
                                           json::field("replace", &ManualTikTokRequest::replace, json::kDefault));
}

struct ManualTikTokArgs {
  ManualTikTokRequest req;
};

constexpr auto json_shape(std::type_identity<ManualTikTokArgs>) {
  return json::record<ManualTikTokArgs>("ManualTikTokArgs", json::field("req", &ManualTikTokArgs::req));
}

struct RobloxUserArgs {
  std::string roblox_user_id;
};

constexpr auto json_shape(std::type_identity<RobloxUserArgs>) {
  return json::record<RobloxUserArgs>("RobloxUserArgs", json::field("robloxUserId", &RobloxUserArgs::roblox_user_id));
}

[[nodiscard]] boost::asio::awaitable<std::expected<AccountLinksView, platform::CommandError>> account_links_get(
    LinksService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LinkTikTokResponse, platform::CommandError>>
account_tiktok_manual_set(ManualTikTokArgs args, LinksService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::DeleteTikTokDto, platform::CommandError>>
account_tiktok_link_delete(LinksService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::SetRobloxDto, platform::CommandError>>
account_roblox_link_set(RobloxUserArgs args, LinksService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::RobloxLookupDto, platform::CommandError>>
account_roblox_lookup(RobloxUserArgs args, LinksService service);

}  // namespace qv::app::account
