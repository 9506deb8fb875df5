// games/commands/catalog.cpp - argument checks in front of the catalogue, play and sessions work.
#include "games/commands/catalog.hpp"

#include <utility>

#include "games/services/play_open.hpp"
#include "games/services/sessions_service.hpp"
#include "platform/cloud/path_segment.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::games {
namespace {

// Checks the arguments of three commands and passes them to the service coroutines, whose outcome
// goes back unchanged. A refused argument ends the command with the error from invalid() before a
// service is called. Arguments and service are taken by value and moved along, so no caller's
// object has to outlive a suspension; the URL opener is a reference and must live until the
// command ends.
platform::CommandError invalid() {
  return platform::CommandError::with_key("COMMON_VALIDATION_FAILED", "errors:COMMON_VALIDATION_FAILED");
}

// Applied before validation, so that "" becomes nullopt and skips the check. Tested as it came, ""
// would be refused, being neither a known platform nor a UUID.
std::optional<std::string> given(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Only asks whether the text parses. The parsed value is dropped, so the id travels on in the
// spelling it arrived in.
bool is_uuid_text(std::string_view text) { return text::Uuid::parse_any_form(text).has_value(); }

}  // namespace

boost::asio::awaitable<std::expected<GamesPageView, platform::CommandError>> games_list(GamesListArgs args,
                                                                                        auth::AuthService service) {
  std::optional<std::string> platform = given(std::move(args.platform));
  if (platform && !is_known_platform(*platform)) co_return std::unexpected(invalid());
  // Each awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = catalog_page(std::move(service), std::move(platform), given(std::move(args.cursor)));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<std::expected<json::Value, platform::CommandError>> games_open_play(
    OpenPlayArgs args, auth::AuthService service, std::string roblox_web_host, shell::UrlOpener& opener) {
  if (!is_uuid_text(args.game_id)) co_return std::unexpected(invalid());
  // Has to be made before the call below, which moves the text out of args.game_id.
  auto segment = platform::cloud::PathSegment::from(args.game_id);
  if (!segment) co_return std::unexpected(invalid());
  auto pending =
      open_play(std::move(service), std::move(args.game_id), std::move(*segment), std::move(roblox_web_host), opener);
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<std::expected<platform::cloud::GameSessionsPageDto, platform::CommandError>>
game_sessions_list(GameSessionsArgs args, auth::AuthService service) {
  std::optional<std::string> game_id = given(std::move(args.game_id));
  if (game_id && !is_uuid_text(*game_id)) co_return std::unexpected(invalid());
  auto pending = sessions_page(std::move(service), std::move(game_id), given(std::move(args.cursor)));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::games
