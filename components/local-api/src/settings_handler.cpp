// local_api/settings_handler.cpp - the settings endpoint and its entity tag.
#include "qv/local_api/settings_handler.hpp"

#include <optional>
#include <utility>

#include "qv/local_api/config_handler.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {

// Builds the handler that resolves the request's key to a game and returns that game's cached
// settings, or 304 when the client's tag still matches. The handler keeps references to state and
// keys, so both must outlive it.
Handler settings_handler(LocalApiState& state, KeyResolverService& keys) {
  return [&state, &keys](Request& request, const PathParams&) -> boost::asio::awaitable<Response> {
    auto resolved = co_await keys.resolve_request_key(request, state.port.load());
    if (!resolved) co_return error_response(resolved.error());
    const text::Uuid game_id = resolved->resolution.game_id;
    const std::shared_ptr<SettingsSource> source = state.settings_source.get();
    // A missing source and a game without cached settings both end in the same not-found answer.
    std::optional<GameSettings> cached = source ? source->settings(game_id) : std::nullopt;
    if (!cached) {
      co_return error_response(
          LocalApiError::not_found(json::Value{{"game_id", game_id.to_string()}, {"reason", "settings_not_cached"}}));
    }
    std::optional<std::string> tag;
    if (cached->settings_version) {
      // An entity tag includes its quotes, so version abc becomes "abc". Without a version there
      // is no tag, and the full body is sent.
      tag = "\"" + *cached->settings_version + "\"";
      if (!is_visible_header_text(*tag)) co_return error_response(LocalApiError::internal());
    }
    Response response;
    const std::string* header = request.header("if-none-match");
    if (tag && header && if_none_match_holds(*header, *tag)) {
      response.status = 304;
    } else {
      const json::Value version = cached->settings_version ? json::Value(*cached->settings_version) : json::Value();
      response = json_response(200, json::Value{{"game_id", game_id.to_string()},
                                                {"settings", std::move(cached->settings)},
                                                {"settings_version", version}});
    }
    // Set on both the 200 and the 304 answer.
    if (tag) response.set_header("etag", *tag);
    co_return response;
  };
}

}  // namespace qv::local_api
