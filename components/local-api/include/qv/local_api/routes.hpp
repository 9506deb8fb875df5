// qv/local_api/routes.hpp - the local API's route table, its layers, and binding it to a port.
//
// `build_router` mounts the routes in this order, each only when its handler is given (the
// endpoints are built by their own parts of the agent):
//   GET /v1/status, /v1/events (WebSocket), /v1/events/poll, /v1/config, /v1/settings,
//   POST /v1/live/start, GET /v1/overlays/{id}, /v1/overlays/{id}/ws, /overlay/{id},
//   /overlay/assets/{*path}, /harness, /harness/assets/{file}, /kits/{slug}/, /kits/{slug}/{*path};
// then the not-found fallback, inside CORS (middleware.hpp), inside the host guard outermost, so
// every request, routed or not, passes the host guard first. The layers and the route's handler
// run in one coroutine per request.
//
// Lives on: any thread (the built service is immutable).
// Errors: qv::local_api::ServeError from `local_api_bind`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "qv/async/runtime.hpp"
#include "qv/local_api/router.hpp"
#include "qv/local_api/server.hpp"

namespace qv::local_api {

class LocalApiState;

struct RouteHandlers {
  Handler status;
  Handler events_ws;
  Handler events_poll;
  Handler config;
  Handler settings;
  Handler live_start;
  Handler overlay_snapshot;
  Handler overlay_ws;
  Handler overlay_page;
  Handler overlay_asset;
  Handler harness;
  Handler harness_asset;
  Handler kit_entry;
  Handler kit_file;
};

// The 404 COMMON_NOT_FOUND envelope with details {}.
[[nodiscard]] Response not_found_fallback();

[[nodiscard]] Service build_router(const LocalApiState& state, std::uint16_t port, const RouteHandlers& handlers);

// Binds 127.0.0.1:`port`, records the bound port and clears the listen error, logs
// "local_api.listening" and serves the router (accept retries on the ports' clock); on failure records "port_in_use" or
// "listener_failed" as the listen error and logs "local_api.listen.failed".
[[nodiscard]] std::expected<ServerHandle, ServeError> local_api_bind(LocalApiState& state, async::Runtime& runtime,
                                                                     std::uint16_t port, const RouteHandlers& handlers,
                                                                     ServerLimits limits = {});

}  // namespace qv::local_api
