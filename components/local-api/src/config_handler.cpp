// qv/local_api/config_handler.cpp - the configuration endpoint and its entity tag.
#include "qv/local_api/config_handler.hpp"

#include <optional>
#include <utility>

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api {
namespace {

// Answers a game's cached configuration under an entity tag made from its version, so a client
// that already holds that version gets a 304 without a body. The request's key is resolved first,
// and the game it belongs to decides which configuration is read. Tags from the client are cut at
// commas, trimmed here (blanks alone give an empty text) and compared exactly.
std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The quotes are part of the tag: version 7 gives "cfg-7" with them. Nothing but the version
// enters it, so a client sees a change through its tag only when the version moves.
std::string config_entity_tag(std::int64_t config_version) { return "\"cfg-" + std::to_string(config_version) + "\""; }

bool if_none_match_holds(std::string_view header, std::string_view tag) {
  if (!is_visible_header_text(header)) return false;
  while (true) {
    const auto comma = header.find(',');
    // Without a comma left, `comma` is npos and substr takes the whole rest, so the last tag is
    // compared before the loop gives up. For tag "cfg-7", the header "cfg-6", "cfg-7" matches on
    // the second round.
    if (trim_blanks(header.substr(0, comma)) == tag) return true;
    if (comma == std::string_view::npos) return false;
    header.remove_prefix(comma + 1);
  }
}

Handler config_handler(LocalApiState& state, KeyResolverService& keys) {
  // Both references live as long as the handler does, so `state` and `keys` have to outlive it.
  return [&state, &keys](Request& request, const PathParams&) -> boost::asio::awaitable<Response> {
    auto resolved = co_await keys.resolve_request_key(request, state.port.load());
    if (!resolved) co_return error_response(resolved.error());
    const text::Uuid game_id = resolved->resolution.game_id;
    const std::optional<CachedConfig> record = state.ports.configs->get(game_id);
    if (!record) {
      co_return error_response(
          LocalApiError::not_found(json::Value{{"game_id", game_id.to_string()}, {"reason", "config_not_cached"}}));
    }
    const std::string tag = config_entity_tag(record->config_version);
    Response response;
    if (const std::string* header = request.header("if-none-match"); header && if_none_match_holds(*header, tag)) {
      response.status = 304;
    } else {
      response = json_response(200, json::Value{{"config", *record->config},
                                                {"config_version", record->config_version},
                                                {"game_id", game_id.to_string()},
                                                {"is_default", record->is_default},
                                                {"updated_at", record->updated_at}});
    }
    // Set after both branches, so a 304 names the version it confirms just as a full answer does.
    response.set_header("etag", tag);
    co_return response;
  };
}

}  // namespace qv::local_api
