// games/services/play_open.hpp - opening a game's play address, only ever a Roblox game's.
//
// `is_allowed_play_url` accepts two forms and nothing else (lengths in bytes; "letter" and
// "digit" are ASCII; any byte outside ASCII refuses the address; the whole address is 9 to 300
// bytes):
//   "roblox://" + 1 to 280 bytes of letters, digits and "._~%&=?/+-";
//   "https://" + the Roblox website's host + "/games/" + a place number of 1 to 20 digits,
//     optionally "/" and a slug of 0 to 120 bytes of letters, digits and "._~%-", optionally one
//     trailing "/", optionally "?" and a query of 0 to 150 bytes of letters, digits and "._~%&=+-".
// The prefix is compared byte for byte, so an upper-case scheme or host is refused.
//
// `open_play` asks the cloud for the game's current address, checks it and hands it to the
// shell's opener without waiting for the game. A missing address and a refused one give the same
// error, "GAME_PLAY_URL_MISSING" with the key "games:list.card.play_missing"; only the warning
// "games.play_url.rejected" {game_id} tells a refused one apart (the address is not logged). A
// failing opener logs "games.open_play.failed" {game_id, error} and gives "COMMON_INTERNAL".
//
// Lives on: the calling task (stateless; the opener may wait for the shell's main thread).
// Errors: CommandError as above, or from `command_error_from_auth`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "platform/cloud/path_segment.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/value.hpp"
#include "shell/url_opener.hpp"

namespace qv::app::games {

inline constexpr const char* kPlayUrlMissingCode = "GAME_PLAY_URL_MISSING";
inline constexpr const char* kPlayUrlMissingKey = "games:list.card.play_missing";

[[nodiscard]] bool is_allowed_play_url(std::string_view url, std::string_view roblox_web_host);

// Opens the play address of the game `game_id` (the id as the UI sent it, for the log, and as
// its path segment). Answers null.
[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> open_play(
    auth::AuthService service, std::string game_id, platform::cloud::PathSegment segment,
    std::string roblox_web_host, shell::UrlOpener& opener);

}  // namespace qv::app::games
