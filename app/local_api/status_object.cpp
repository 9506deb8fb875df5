// local_api/status_object.cpp - writing the UI's status object.
#include "local_api/status_object.hpp"

#include <string>
#include <vector>

#include "qv/text/time_format.hpp"

namespace qv::app::local_api {

namespace la = qv::local_api;

namespace {

json::OrderedValue uuid_or_null(const std::optional<text::Uuid>& id) {
  if (!id) return nullptr;
  return id->to_string();
}

json::OrderedValue live_object(const std::optional<la::CurrentLive>& live) {
  if (!live) return nullptr;
  json::OrderedValue out = json::OrderedValue::object();
  out["live_id"] = live->live_id.to_string();
  out["unique_id"] = live->unique_id;
  out["observer"] = live->observer;
  out["started_at"] = text::format_utc_millis(live->started_at_ms);
  return out;
}

json::OrderedValue counters_object(const la::LocalApiSnapshot& snapshot) {
  if (!snapshot.live || !snapshot.counters) return nullptr;
  const la::LiveCounters& counters = *snapshot.counters;
  json::OrderedValue out = json::OrderedValue::object();
  out["diamonds"] = counters.diamonds;
  out["gifts"] = counters.gifts;
  out["likes"] = counters.likes;
  out["comments"] = counters.comments;
  out["viewers"] = counters.viewers;
  return out;
}

json::OrderedValue game_object(const la::ConnectedGameInfo& game) {
  json::OrderedValue out = json::OrderedValue::object();
  out["game_id"] = game.game_id.to_string();
  out["name"] = game.name;
  out["platform"] = la::as_str(game.platform);
  out["ws_connections"] = game.ws_connections;
  out["polling"] = game.polling;
  out["connected_since"] = game.connected_since;
  out["game_session_id"] = uuid_or_null(game.game_session_id);
  return out;
}

json::OrderedValue active_game_object(const std::optional<la::SessionRegistry::ActiveGame>& active) {
  if (!active) return nullptr;
  json::OrderedValue out = json::OrderedValue::object();
  out["game_id"] = active->game_id.to_string();
  out["name"] = active->name;
  out["game_session_id"] = active->game_session_id.to_string();
  return out;
}

}  // namespace

json::OrderedValue status_object(const la::LocalApiSnapshot& snapshot) {
  json::OrderedValue out = json::OrderedValue::object();
  out["port"] = snapshot.port;
  out["listening"] = snapshot.listening;
  out["listen_error"] = snapshot.listen_error ? json::OrderedValue(*snapshot.listen_error) : json::OrderedValue();
  out["tiktok_state"] = la::as_str(snapshot.tiktok_state);
  out["control_channel"] = la::as_str(snapshot.control_channel);
  out["live"] = live_object(snapshot.live);
  out["counters"] = counters_object(snapshot);
  out["connected_count"] = snapshot.connected_count;
  json::OrderedValue games = json::OrderedValue::array();
  for (const la::ConnectedGameInfo& game : snapshot.connected_games) games.push_back(game_object(game));
  out["connected_games"] = std::move(games);
  out["active_game"] = active_game_object(snapshot.active_game);
  return out;
}

json::OrderedValue status_snapshot_value(const la::LocalApiState& state, control::LiveRegistry& registry) {
  const la::LocalApiSnapshot snapshot = la::build_local_api_snapshot(state);
  std::vector<text::Uuid> ids;
  ids.reserve(snapshot.connected_games.size());
  for (const la::ConnectedGameInfo& game : snapshot.connected_games) ids.push_back(game.game_id);
  registry.set_connected_games(std::move(ids));
  return status_object(snapshot);
}

}  // namespace qv::app::local_api
