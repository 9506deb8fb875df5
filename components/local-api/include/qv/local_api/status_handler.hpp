// qv/local_api/status_handler.hpp - GET "/v1/status": which agent answers here and what it is doing.
//
// No key is asked. The answer, keys in byte order: "agent_version", "api" ("local/v1"),
// "connected_games" (active connected games and the live's session games, each once),
// "control_channel", "live" (null, or {"active": true, "observer", "started_at"}), "port",
// "server_time" (the state's clock) and "tiktok_state"; times as "%Y-%m-%dT%H:%M:%S.mmmZ".
//
// Lives on: the server's tasks.
#pragma once

#include "qv/json/value.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;

[[nodiscard]] json::Value status_body(const LocalApiState& state);
[[nodiscard]] Handler status_handler(const LocalApiState& state);

}  // namespace qv::local_api
