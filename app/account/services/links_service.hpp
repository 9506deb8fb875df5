// account/services/links_service.hpp - the cloud side of the account's TikTok and Roblox links.
//
// Every call goes through the authenticated-request wrapper; a success answer without a body fails
// as "<path> sin cuerpo". Removing the TikTok link also removes the signed-in user's ownership
// cache rows (only when the cloud says it deleted a link and a session is published); a failed
// cache delete is logged ("account.links.ownership_cache_failed"; error) and the cloud's change is
// still reported, since the link is gone either way.
//
// The manual link with `replace` relinks when the cloud refuses with 403
// "LINK_TIKTOK_OWNERSHIP_MISMATCH": it reads the current link, removes it, and sends the new one
// once more. The old link is kept unless the new one succeeds: when the second attempt fails the
// old link is put back (through the verified route when the agent had verified it, else by hand),
// the ownership cache is left as it was, and the second attempt's error is answered. Only a failed
// put-back loses the old link; that is logged ("account.links.tiktok_restore_failed", error level;
// `error` of the put-back, `link_error` of the second attempt), the cache rows go with it, and the
// answer is the second attempt's error with the key `kPreviousLinkRemovedKey`, whose text tells
// the user that the previous link was removed.
//
// Lives on: any thread (stateless; the work runs on the calling task).
// Errors: CommandError through `command_error_from_auth`.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "account/services/ownership_cache.hpp"
#include "auth/auth_service.hpp"
#include "platform/cloud/account_records.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/cloud/tiktok_records.hpp"
#include "platform/errors/command_error.hpp"

namespace qv::app::account {

inline constexpr std::string_view kOwnershipMismatchCode = "LINK_TIKTOK_OWNERSHIP_MISMATCH";
inline constexpr std::string_view kPreviousLinkRemovedKey = "account:links.tiktok.manual.previous_removed";

struct LinksService {
  auth::AuthService auth;
  std::shared_ptr<OwnershipCache> ownership;
};

// The links and the flags, read side by side; a failed flags fetch reads as no flags.
struct LinksAndFlags {
  platform::cloud::LinksDto links;
  platform::cloud::FlagsResponse flags;
};

[[nodiscard]] boost::asio::awaitable<std::expected<LinksAndFlags, platform::CommandError>> read_links(
    LinksService service);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::LinkTikTokResponse, platform::CommandError>>
link_tiktok_by_hand(LinksService service, platform::cloud::ManualTikTokLinkRequest body, bool replace);

[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::DeleteTikTokDto, platform::CommandError>>
unlink_tiktok(LinksService service);

// The id must already be valid.
[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::SetRobloxDto, platform::CommandError>>
link_roblox(LinksService service, std::string roblox_user_id);

// The id must already be valid.
[[nodiscard]] boost::asio::awaitable<std::expected<platform::cloud::RobloxLookupDto, platform::CommandError>>
look_up_roblox(LinksService service, std::string roblox_user_id);

}  // namespace qv::app::account
