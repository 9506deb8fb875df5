// games/services/catalog_service.hpp - one page of the game catalogue, filtered by the user's flags.
//
// `catalog_page` asks the cloud for the page and for the user's feature flags at the same time,
// both through the authenticated-request wrapper. A failed page fails the call; failed flags count
// as no flags. "roblox" is enabled for everyone, "gta" and "web" by the flags `games_gta` and
// `games_web`; games of another platform never reach the UI, and a requested platform that is not
// enabled gives an empty last page (the cloud's page is dropped unread). Nothing is kept between
// calls.
//
// Lives on: the calling task (stateless).
// Errors: CommandError from `command_error_from_auth`.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/cloud/games_records.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::games {

// The platforms a game can have, in the order the UI lists them.
inline constexpr const char* kPlatformRoblox = "roblox";
inline constexpr const char* kPlatformGta = "gta";
inline constexpr const char* kPlatformWeb = "web";

struct GamesPageView {
  std::vector<platform::cloud::GameSummaryDto> items;
  std::optional<std::string> next_cursor;
  bool rules_editor_enabled = false;
  std::vector<std::string> enabled_platforms;  // "roblox", then "gta" and "web" when enabled

  friend bool operator==(const GamesPageView&, const GamesPageView&) = default;
};

constexpr auto json_shape(std::type_identity<GamesPageView>) {
  return json::record<GamesPageView>("GamesPageView", json::field("items", &GamesPageView::items),
                                     json::field("next_cursor", &GamesPageView::next_cursor),
                                     json::field("rules_editor_enabled", &GamesPageView::rules_editor_enabled),
                                     json::field("enabled_platforms", &GamesPageView::enabled_platforms));
}

// True for "web", "gta" and "roblox", compared byte for byte.
[[nodiscard]] bool is_known_platform(std::string_view platform);

// The page after `cursor` (none: the first), only of `platform` when one is given. Both are
// non-empty when given; `platform` is a known platform.
[[nodiscard]] boost::asio::awaitable<std::expected<GamesPageView, platform::CommandError>> catalog_page(
    auth::AuthService service, std::optional<std::string> platform, std::optional<std::string> cursor);

}  // namespace qv::app::games
