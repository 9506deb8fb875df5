// qv/local_api/status_handler.cpp - the status endpoint.
#include "qv/local_api/status_handler.hpp"

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/state.hpp"
#include "qv/text/time_format.hpp"

namespace qv::local_api {

// Builds a new JSON snapshot from the shared state, the live port and the clock whenever a request
// comes in, with nothing cached between calls. The handler's coroutine wraps that snapshot in a
// 200 response. With no current live, the live value stays a default JSON null, so its key is
// still present.
json::Value status_body(const LocalApiState& state) {
  const LivePort& live_port = *state.ports.live;
  json::Value live;
  if (const std::optional<CurrentLive> current = live_port.current_live()) {
    live = json::Value{{"active", true},
                       {"observer", current->observer},
                       {"started_at", text::format_utc_millis(current->started_at_ms)}};
  }
  return json::Value{{"agent_version", state.agent_version},
                     {"api", "local/v1"},
                     {"connected_games", active_game_count(state)},
                     {"control_channel", as_str(live_port.control_transport())},
                     {"live", std::move(live)},
                     {"port", state.port.load()},
                     {"server_time", text::format_utc_millis(state.ports.clock->now_ms())},
                     {"tiktok_state", as_str(live_port.tiktok_state())}};
}

// The lambda holds the state by reference, so the state must outlive the handler and any response
// still being built.
Handler status_handler(const LocalApiState& state) {
  return [&state](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
    co_return json_response(200, status_body(state));
  };
}

}  // namespace qv::local_api
