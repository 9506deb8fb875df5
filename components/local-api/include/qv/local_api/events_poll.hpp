// qv/local_api/events_poll.hpp - GET "/v1/events/poll": a game's live events by long polling.
//
// One request names a cursor in the game's feed and gets the events after it that pass its
// `types` filter, at most `limit` of them ("has_more" when another matching one was already
// held), with the next cursor, the game's configuration and settings versions, the current live
// and the server time. A missing cursor starts at the feed's end; a cursor whose events have left
// the ring, from another feed instance or ahead of the feed answers "reset": true from the end.
// Skipped events of other types still move the cursor. With nothing to deliver the request waits
// up to `wait` seconds (injected clock) for an append, and the hub's `Shutdown` ends the wait at
// once. The game counts as polling from its admission until the answer is built.
//
// Lives on: the server's tasks (each request its own).
#pragma once

#include <optional>

#include "qv/json/value.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;
class KeyResolverService;
class Dispatcher;

// {"live_id", "observer", "started_at", "unique_id"} of the live, or null.
[[nodiscard]] json::Value live_info(const std::optional<CurrentLive>& live);

// The "/v1/events/poll" route. Every argument must outlive the server.
[[nodiscard]] Handler events_poll_handler(LocalApiState& state, KeyResolverService& keys, Dispatcher& dispatcher);

}  // namespace qv::local_api
