// qv/local_api/events_ws.hpp - the events WebSocket "/v1/events": a game's live feed over one socket.
//
// The upgrade checks the request, the query ("types", "cursor", "key") and the key (a query key
// and a different header key are refused), registers the connection and hands the socket to the
// session. The session greets with "hello", replays the feed after the cursor (or starts at its
// end, with "reset" when the cursor cannot be resumed), then delivers each new event of the
// filter once, the hub's messages for the game, and a "ping" every 30 s (closing 4408 when no
// matching "pong" comes within 10 s, on the injected clock). It answers the game's "ping" and runs
// its "live.start.request"s one at a time (4 more wait; beyond that they are ignored). One writer
// task owns the sending side; everything it is handed is bounded: 10000 waiting event messages or
// a full queue close the session with 1008 "too_slow". Incoming messages are limited to 65536
// bytes (1009 "message_too_big"). The connection's count is released on every path, upgraded or not.
//
// Lives on: the connection's task; the session, its reader and its writer share its strand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/local_api/router.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::local_api {

class LocalApiState;
class KeyResolverService;
class Dispatcher;

inline constexpr std::size_t kWsMaxMessageBytes = 65536;
inline constexpr std::size_t kWsMaxPendingEvents = 10000;
inline constexpr std::size_t kWsMaxQueuedItems = kWsMaxPendingEvents + 256;
inline constexpr std::size_t kWsWaitingLiveStarts = 4;
inline constexpr std::int64_t kWsPingIntervalMs = 30'000;
inline constexpr std::int64_t kWsPongTimeoutMs = 10'000;
inline constexpr std::int64_t kWsWriterGraceMs = 10'000;

// One outgoing message {"data", "type"} as compact text.
[[nodiscard]] std::string ws_message_text(std::string_view type, json::Value data);
// The "event" message of an entry, from its cursor and the compact text of the game's copy: the
// text ws_message_text("event", {{"cursor", cursor}, {"event", copy}}) writes.
[[nodiscard]] std::string ws_event_text(std::string_view cursor, std::string_view copy_text);

// The "/v1/events" route. Every argument must outlive the server.
[[nodiscard]] Handler events_ws_handler(LocalApiState& state, KeyResolverService& keys, Dispatcher& dispatcher,
                                        async::Runtime& runtime);

}  // namespace qv::local_api
