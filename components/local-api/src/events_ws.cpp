// qv/local_api/events_ws.cpp - the upgrade of "/v1/events" and the message text.
#include "qv/local_api/events_ws.hpp"

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/state.hpp"
#include "ws_session.hpp"

namespace qv::local_api {
namespace {

// Turns a request for the event socket into an upgraded session, and builds the text of the
// messages sent on such a socket. The handler runs its checks in a fixed order, upgrade header,
// query, then key, and answers with an error at the first that fails. Only after the key resolves
// does it look up the game's feed, admit the game and hand both to the session through a shared
// context.
bool is_websocket(const std::string* upgrade) {
  return upgrade != nullptr && header_name_equals(*upgrade, "websocket");
}

}  // namespace

std::string ws_message_text(std::string_view type, json::Value data) {
  return json::to_text(json::Value{{"data", std::move(data)}, {"type", type}});
}

// The copy_text must already be finished JSON, since it is spliced in unchecked; this spares
// parsing and writing the event again. Cursor ab with copy {"a":1} gives
// {"data":{"cursor":"ab","event":{"a":1}},"type":"event"}.
std::string ws_event_text(std::string_view cursor, std::string_view copy_text) {
  // The members in key order, as to_text writes them: data {cursor, event}, then type.
  constexpr std::string_view kOpen = R"({"data":{"cursor":)";
  constexpr std::string_view kEvent = R"(,"event":)";
  constexpr std::string_view kClose = R"(},"type":"event"})";
  // Written through to_text so that the cursor gets its quotes and escapes.
  const std::string cursor_text = json::to_text(json::Value(cursor));
  std::string text;
  text.reserve(kOpen.size() + cursor_text.size() + kEvent.size() + copy_text.size() + kClose.size());
  text += kOpen;
  text += cursor_text;
  text += kEvent;
  text += copy_text;
  text += kClose;
  return text;
}

Handler events_ws_handler(LocalApiState& state, KeyResolverService& keys, Dispatcher& dispatcher,
                          async::Runtime& runtime) {
  // The closure holds references, so all four objects must outlive the handler.
  return [&state, &keys, &dispatcher, &runtime](Request& request, const PathParams&) -> boost::asio::awaitable<Response> {
    if (!is_websocket(request.header("upgrade"))) {
      co_return error_response(LocalApiError::validation({{"Upgrade", "required", "websocket"}}));
    }
    const QueryPairs query = decode_query(request.query);
    auto checked = validate_poll_query(query, false);
    if (!checked) co_return error_response(checked.error());
    std::optional<std::string> query_key = query_param(query, "key");
    std::optional<std::string> header_key = api_key_header(request);
    // The same key in both places is accepted; two different ones are refused before any lookup.
    if (query_key && header_key && *query_key != *header_key) {
      co_return error_response(LocalApiError::key_invalid(KeyInvalidReason::KeyFormat));
    }
    std::optional<std::string> key = query_key ? std::move(query_key) : std::move(header_key);
    const bool foreign = foreign_origin(request, state.port.load());
    auto resolved = co_await keys.resolve_key(std::move(key), foreign);
    if (!resolved) co_return error_response(resolved.error());

    const Resolution& resolution = resolved->resolution;
    auto entry = dispatcher.game_feed_for(resolution.game_id, resolution.name);
    auto context = std::make_shared<WsContext>(WsContext{state, runtime, resolution, resolved->key_sha256,
                                                         std::move(checked->types), checked->cursor, std::move(entry),
                                                         admit_game(state, resolution, ConnectionKind::WebSocket)});
    Response response;
    // Moving the context out makes this callback good for one run.
    response.upgrade = [context](UpgradeStream upgraded) mutable -> boost::asio::awaitable<void> {
      co_await run_ws_session(std::move(upgraded), std::move(context));
    };
    co_return response;
  };
}

}  // namespace qv::local_api
