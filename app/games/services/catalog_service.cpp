// games/services/catalog_service.cpp - the page and the flags side by side, then the filter.
#include "games/services/catalog_service.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "auth/authed_request.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/cloud/games_api.hpp"
#include "platform/errors/conversions.hpp"

namespace qv::app::games {
namespace {

namespace cloud = platform::cloud;

// Merges two cloud answers into one view. `catalog_page` wraps each request in a callable that
// takes a token, awaits both together, then unpacks the page first, because its error ends the
// call, and the flags second. The list from `enabled_platforms` is used twice: to decide whether a
// requested platform is served and to pick the games that stay.
std::vector<std::string> enabled_platforms(const cloud::FlagsResponse& flags) {
  std::vector<std::string> out{kPlatformRoblox};
  if (flags.enabled(cloud::flag::kGamesGta)) out.emplace_back(kPlatformGta);
  if (flags.enabled(cloud::flag::kGamesWeb)) out.emplace_back(kPlatformWeb);
  return out;
}

bool contains(const std::vector<std::string>& platforms, std::string_view platform) {
  return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

}  // namespace

bool is_known_platform(std::string_view platform) {
  return platform == kPlatformWeb || platform == kPlatformGta || platform == kPlatformRoblox;
}

boost::asio::awaitable<std::expected<GamesPageView, platform::CommandError>> catalog_page(
    auth::AuthService service, std::optional<std::string> platform, std::optional<std::string> cursor) {
  using namespace boost::asio::experimental::awaitable_operators;
  // `platform` is copied because it is read again after the await; `cursor` is not, so it can be
  // moved.
  const cloud::GamesQuery query{platform, std::move(cursor)};
  const std::string path = cloud::games_page_path(query);
  platform::http::ApiClient api = service.api;
  // Holds its own copies and leaves them intact, since the wrapper may call it again with a
  // renewed token.
  auto fetch_page = [api, query](std::string token) { return cloud::fetch_games_page(api, std::move(token), query); };
  auto fetch_flags = [api](std::string token) { return cloud::fetch_flags(api, std::move(token)); };
  auto page_call = auth::authed_request(service.tokens, std::move(fetch_page));
  auto flags_call = auth::authed_request(service.tokens, std::move(fetch_flags));
  // An error inside an answer is an ordinary result to `&&`, so a failed flags request does not
  // cancel the page.
  auto [page_answer, flags_answer] = co_await (std::move(page_call) && std::move(flags_call));

  std::expected<cloud::GamesApiPage, platform::AuthError> page = cloud::require_body(std::move(page_answer), path);
  if (!page) co_return std::unexpected(platform::command_error_from_auth(std::move(page.error())));
  std::expected<cloud::FlagsResponse, platform::AuthError> flags =
      cloud::require_body(std::move(flags_answer), cloud::kFlagsPath);
  const cloud::FlagsResponse known = flags ? std::move(*flags) : cloud::FlagsResponse{};

  GamesPageView view;
  view.rules_editor_enabled = known.enabled(cloud::flag::kRulesEditor);
  view.enabled_platforms = enabled_platforms(known);
  // Returns before `next_cursor` is set, which ends the paging: "gta" asked for with only
  // {"roblox", "web"} enabled gives no items and no cursor.
  if (platform && !contains(view.enabled_platforms, *platform)) co_return view;
  for (cloud::GameSummaryDto& game : page->items) {
    if (contains(view.enabled_platforms, game.platform)) view.items.push_back(std::move(game));
  }
  // Passed on even when the filter dropped every game, so an empty page with a cursor is not the
  // last one.
  view.next_cursor = std::move(page->next_cursor);
  co_return view;
}

}  // namespace qv::app::games
