// games/services/play_open.cpp - the play address check and its opening.
#include "games/services/play_open.hpp"

#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/games_api.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::games {
namespace {

namespace cloud = platform::cloud;

// Decides whether an address may be opened and, if so, opens it. `open_play` fetches the game's
// detail, runs its address through `is_allowed_play_url` and hands over that same string, so
// nothing reaches the opener unchecked. The check picks a form by prefix; the website form goes on
// to `is_allowed_game_page`, which takes the rest apart from the back: query, trailing slash,
// place, slug.
constexpr log::Target kLog{"games.play"};

constexpr std::string_view kAppScheme = "roblox://";
constexpr std::size_t kMinUrlBytes = 9;
constexpr std::size_t kMaxUrlBytes = 300;
constexpr std::size_t kMaxAppRestBytes = 280;
constexpr std::size_t kMaxPlaceBytes = 20;
constexpr std::size_t kMaxSlugBytes = 120;
constexpr std::size_t kMaxQueryBytes = 150;

bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Every byte a letter, a digit or one of `extra`.
bool made_of(std::string_view text, std::string_view extra) {
  for (const char c : text) {
    if (!is_alnum(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// `rest` is what follows "/games/". For "123/slug/?x=1" the query "x=1" is cut off first, then the
// last "/", leaving place "123" and slug "slug".
bool is_allowed_game_page(std::string_view rest) {
  std::string_view path = rest;
  if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
    const std::string_view query = rest.substr(mark + 1);
    // "?" is not in the set, so a second one refuses the address.
    if (query.size() > kMaxQueryBytes || !made_of(query, "._~%&=+-")) return false;
    path = rest.substr(0, mark);
  }
  // Only one slash goes: "123//" becomes "123/" with an empty slug and passes, while "123/slug//"
  // keeps a "/" in its slug and fails.
  if (path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.find('/');
  // Without a slash the count is `npos`, and the whole path is the place.
  const std::string_view place = path.substr(0, slash);
  if (place.empty() || place.size() > kMaxPlaceBytes || !all_digits(place)) return false;
  if (slash == std::string_view::npos) return true;
  const std::string_view slug = path.substr(slash + 1);
  return slug.size() <= kMaxSlugBytes && made_of(slug, "._~%-");
}

}  // namespace

bool is_allowed_play_url(std::string_view url, std::string_view roblox_web_host) {
  if (url.size() < kMinUrlBytes || url.size() > kMaxUrlBytes) return false;
  if (url.starts_with(kAppScheme)) {
    const std::string_view rest = url.substr(kAppScheme.size());
    return !rest.empty() && rest.size() <= kMaxAppRestBytes && made_of(rest, "._~%&=?/+-");
  }
  // The "/" after the host makes the match cover the complete host; a longer name that merely
  // begins with it fails.
  const std::string prefix = "https://" + std::string(roblox_web_host) + "/games/";
  if (!url.starts_with(prefix)) return false;
  return is_allowed_game_page(url.substr(prefix.size()));
}

boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> open_play(
    auth::AuthService service, std::string game_id, cloud::PathSegment segment, std::string roblox_web_host,
    shell::UrlOpener& opener) {
  platform::http::ApiClient api = service.api;
  auto fetch = [api, segment](std::string token) { return cloud::fetch_play_detail(api, std::move(token), segment); };
  auto answer = co_await auth::authed_request(service.tokens, std::move(fetch));
  std::expected<cloud::PlayDetail, platform::AuthError> detail =
      cloud::require_body(std::move(answer), cloud::game_path(segment));
  if (!detail) co_return std::unexpected(platform::command_error_from_auth(std::move(detail.error())));

  const auto missing = [] { return platform::CommandError::with_key(kPlayUrlMissingCode, kPlayUrlMissingKey); };
  // No address at all: the same error as a refused one, but without a warning.
  if (!detail->play_url) co_return std::unexpected(missing());
  if (!is_allowed_play_url(*detail->play_url, roblox_web_host)) {
    kLog.warn("games.play_url.rejected", {{"game_id", game_id}});
    co_return std::unexpected(missing());
  }
  std::expected<void, std::string> opened = opener.open_url(*detail->play_url);
  if (!opened) {
    kLog.warn("games.open_play.failed", {{"game_id", game_id}, {"error", opened.error()}});
    co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  }
  co_return json::Value();
}

}  // namespace qv::app::games
