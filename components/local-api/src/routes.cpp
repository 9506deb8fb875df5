// qv/local_api/routes.cpp - mounting the routes and layering the guards around them.
#include "qv/local_api/routes.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/middleware.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

// Turns a set of route handlers into one service and binds it to a loopback port. local_api_bind
// opens the listener, records the outcome in the shared state and builds the service for the port
// it really got. A request then passes through serve_layers: the host check, the CORS preflight,
// the router, and last the headers added to the answer. The router and the CORS policy are filled
// once and then shared read-only between requests.
constexpr log::Target kLog{"local_api"};

struct Layers {
  Router router;
  std::uint16_t port;
  CorsPolicy cors;
};

// The host guard around CORS around the route, in the one coroutine frame of the request.
boost::asio::awaitable<Response> serve_layers(std::shared_ptr<const Layers> layers, Request& request) {
  // A refusal leaves here, before the CORS and no-store steps, so it carries only the headers
  // host_refusal gave it.
  if (auto refused = host_refusal(layers->port, request)) co_return std::move(*refused);
  Response answer;
  if (auto preflight = cors_preflight(layers->cors, request)) {
    answer = std::move(*preflight);
  } else {
    // Lives in this coroutine's frame, so the reference passed to the handler stays valid while
    // the handler is suspended.
    PathParams params;
    auto found = layers->router.find(request, params);
    if (const Handler* const* handler = std::get_if<const Handler*>(&found)) {
      answer = co_await (**handler)(request, params);
    } else {
      answer = std::move(std::get<Response>(found));
    }
    add_cors_headers(layers->cors, request, answer);
  }
  add_no_store(answer);
  co_return answer;
}

boost::asio::awaitable<Response> fallback(Request&, const PathParams&) { co_return not_found_fallback(); }

}  // namespace

Response not_found_fallback() { return error_response(LocalApiError::not_found(json::Value::object())); }

Service build_router(const LocalApiState& state, std::uint16_t port, const RouteHandlers& handlers) {
  auto layers = std::make_shared<Layers>();
  layers->port = port;
  layers->cors = {port, state.overlay_cdn_origin};
  Router& router = layers->router;
  const auto mount = [&](std::string_view method, std::string_view pattern, const Handler& handler) {
    // An empty handler leaves its route unmounted, so a caller may fill in only some of
    // RouteHandlers.
    if (handler) router.route(method, pattern, handler);
  };
  mount("GET", "/v1/status", handlers.status);
  mount("GET", "/v1/events", handlers.events_ws);
  mount("GET", "/v1/events/poll", handlers.events_poll);
  mount("GET", "/v1/config", handlers.config);
  mount("GET", "/v1/settings", handlers.settings);
  mount("POST", "/v1/live/start", handlers.live_start);
  mount("GET", "/v1/overlays/{id}", handlers.overlay_snapshot);
  mount("GET", "/v1/overlays/{id}/ws", handlers.overlay_ws);
  mount("GET", "/overlay/{id}", handlers.overlay_page);
  mount("GET", "/overlay/assets/{*path}", handlers.overlay_asset);
  mount("GET", "/harness", handlers.harness);
  mount("GET", "/harness/assets/{file}", handlers.harness_asset);
  mount("GET", "/kits/{slug}/", handlers.kit_entry);
  mount("GET", "/kits/{slug}/{*path}", handlers.kit_file);
  router.fallback(&fallback);
  // serve_layers takes its own shared_ptr by value, so a suspended request keeps the layers alive
  // even if this service is destroyed first.
  return [layers = std::shared_ptr<const Layers>(std::move(layers))](Request& request) {
    return serve_layers(layers, request);
  };
}

std::expected<ServerHandle, ServeError> local_api_bind(LocalApiState& state, async::Runtime& runtime,
                                                       std::uint16_t port, const RouteHandlers& handlers,
                                                       ServerLimits limits) {
  auto bound = bind_loopback(runtime, port);
  if (!bound) {
    set_listen_error(state, std::string(bound.error().code()));
    kLog.warn("local_api.listen.failed",
              {{"reason", bound.error().code()}, {"port", port}, {"error", bound.error().display_text()}});
    return std::unexpected(bound.error());
  }
  // With port 0 the system picks the port, so the state, the host guard and the CORS policy must
  // take this value, not the argument.
  const std::uint16_t bound_port = bound->port();
  state.port.store(bound_port);
  set_listen_error(state, std::nullopt);
  kLog.info("local_api.listening", {{"port", bound_port}});
  return serve(runtime, std::move(*bound), build_router(state, bound_port, handlers), limits, state.ports.clock);
}

}  // namespace qv::local_api
