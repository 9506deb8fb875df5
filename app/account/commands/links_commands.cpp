// account/commands/links_commands.cpp - argument checks in front of the links service.
#include "account/commands/links_commands.hpp"

#include <utility>

#include "account/services/links_validation.hpp"
#include "platform/errors/conversions.hpp"

namespace qv::app::account {

namespace {

using platform::AuthError;
using platform::CommandError;
namespace cloud = platform::cloud;

}  // namespace

boost::asio::awaitable<std::expected<AccountLinksView, CommandError>> account_links_get(LinksService service) {
  auto read = co_await read_links(std::move(service));
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return AccountLinksView{
      .links = std::move(read->links),
      .manual_account_enabled = read->flags.enabled(cloud::flag::kTiktokManualAccount),
      .relink_enabled = read->flags.enabled(cloud::flag::kTiktokRelink),
  };
}

boost::asio::awaitable<std::expected<cloud::LinkTikTokResponse, CommandError>> account_tiktok_manual_set(
    ManualTikTokArgs args, LinksService service) {
  auto handle = normalize_tiktok_handle(args.req.unique_id);
  if (!handle) co_return platform::auth_failed(std::move(handle.error()));
  auto user_id = normalize_tiktok_user_id(args.req.tiktok_user_id);
  if (!user_id) co_return platform::auth_failed(std::move(user_id.error()));
  auto nickname = normalize_nickname(args.req.nickname);
  if (!nickname) co_return platform::auth_failed(std::move(nickname.error()));

  cloud::ManualTikTokLinkRequest body{std::move(*user_id), std::move(*handle), std::move(*nickname)};
  auto linked = co_await link_tiktok_by_hand(std::move(service), std::move(body), args.req.replace);
  co_return linked;
}

boost::asio::awaitable<std::expected<cloud::DeleteTikTokDto, CommandError>> account_tiktok_link_delete(
    LinksService service) {
  auto removed = co_await unlink_tiktok(std::move(service));
  co_return removed;
}

boost::asio::awaitable<std::expected<cloud::SetRobloxDto, CommandError>> account_roblox_link_set(
    RobloxUserArgs args, LinksService service) {
  if (auto checked = validate_roblox_user_id(args.roblox_user_id); !checked) co_return platform::auth_failed(std::move(checked.error()));
  auto linked = co_await link_roblox(std::move(service), std::move(args.roblox_user_id));
  co_return linked;
}

boost::asio::awaitable<std::expected<cloud::RobloxLookupDto, CommandError>> account_roblox_lookup(
    RobloxUserArgs args, LinksService service) {
  if (auto checked = validate_roblox_user_id(args.roblox_user_id); !checked) co_return platform::auth_failed(std::move(checked.error()));
  auto found = co_await look_up_roblox(std::move(service), std::move(args.roblox_user_id));
  co_return found;
}

}  // namespace qv::app::account
