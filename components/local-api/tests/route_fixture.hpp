// route_fixture.hpp - a local API state with stand-in handlers on every route, for the guard and server tests.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"

namespace qv::local_api::testing {

// Every route answers 200 with its own name; the keyed ones answer the 401 envelope, as a missing
// key does; "/harness" sets its own cache-control. `calls` counts the handlers that ran.
inline RouteHandlers stand_in_handlers(std::shared_ptr<std::atomic<int>> calls) {
  const auto named = [calls](std::string name) -> Handler {
    return [calls, name](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
      ++*calls;
      Response response;
      response.body = name;
      co_return response;
    };
  };
  const Handler keyed = [calls](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
    ++*calls;
    co_return error_response(LocalApiError::key_invalid(KeyInvalidReason::KeyMissing));
  };
  RouteHandlers handlers;
  handlers.status = named("status");
  handlers.events_ws = keyed;
  handlers.events_poll = keyed;
  handlers.config = keyed;
  handlers.settings = keyed;
  handlers.live_start = keyed;
  handlers.overlay_snapshot = named("overlay-snapshot");
  handlers.overlay_ws = named("overlay-ws");
  handlers.overlay_page = named("overlay-page");
  handlers.overlay_asset = named("overlay-asset");
  handlers.harness = [calls](Request&, const PathParams&) -> boost::asio::awaitable<Response> {
    ++*calls;
    Response response;
    response.headers.push_back({"cache-control", "no-cache"});
    response.body = "harness";
    co_return response;
  };
  handlers.harness_asset = named("harness-asset");
  handlers.kit_entry = named("kit-entry");
  handlers.kit_file = named("kit-file");
  return handlers;
}

inline LocalApiOptions stand_in_options() {
  LocalApiOptions options;
  options.agent_version = "0.1.0";
  options.overlay_cdn_origin = "https://overlays.example.com";
  return options;
}

}  // namespace qv::local_api::testing
