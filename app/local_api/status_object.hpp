// local_api/status_object.hpp - the local API's status as the UI sees it, and its snapshot.
//
// `status_object` writes a snapshot in its declared key order: port, listening, listen_error,
// tiktok_state, control_channel, live {live_id, unique_id, observer, started_at} or null, counters
// {diamonds, gifts, likes, comments, viewers} or null (always null without a live), connected_count,
// connected_games [{game_id, name, platform, ws_connections, polling, connected_since,
// game_session_id}], active_game {game_id, name, game_session_id} or null.
// `status_snapshot_value` builds the snapshot, hands the live registry the ids of its connected
// games (the capture link reads them when a live begins) and writes it. Both block (the snapshot
// may read the key cache): call them on the blocking pool.
//
// Lives on: any thread.
#pragma once

#include "control/services/live_registry.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/snapshot.hpp"
#include "qv/local_api/state.hpp"

namespace qv::app::local_api {

[[nodiscard]] json::OrderedValue status_object(const qv::local_api::LocalApiSnapshot& snapshot);

[[nodiscard]] json::OrderedValue status_snapshot_value(const qv::local_api::LocalApiState& state,
                                                       control::LiveRegistry& registry);

}  // namespace qv::app::local_api
