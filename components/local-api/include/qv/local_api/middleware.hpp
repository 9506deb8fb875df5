// qv/local_api/middleware.hpp - the two layers around every route: the host guard and CORS.
//
// The host guard lets through only requests whose Host is exactly "127.0.0.1:<port>" or
// "localhost:<port>" (a page of another site that resolves its name to 127.0.0.1 never names our
// host so): `host_refusal` is the 403 ORIGIN_FORBIDDEN {"reason": "host_not_loopback"} for every
// other request, answered without running the inner layers, and `add_no_store` gives a passing
// answer without its own cache-control "no-store".
//
// CORS acts on "/v1/status", "/v1/events/poll", "/v1/config", "/v1/settings", "/v1/live/start"
// and every path below "/overlay/" and "/v1/overlays/": `cors_preflight` is the 204 with the five
// preflight headers for an OPTIONS request there, answered without running the handler, and
// `add_cors_headers` gives any other method's answer access-control-allow-origin "*" and
// access-control-expose-headers "ETag".
// The overlay paths serve viewers' names and pictures without a key, so there a request that names
// an Origin other than this server's own two or the overlay CDN's gets no CORS header at all (a
// page of another site cannot read them); a keyed route keeps "*", since its key is the check.
// They are plain functions, run before and after the route by the one coroutine that serves a
// request, so that a request costs no coroutine frame per layer.
//
// Lives on: any thread (pure functions of their inputs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qv/local_api/http.hpp"

namespace qv::local_api {

struct CorsPolicy {
  std::uint16_t port = 0;
  // The overlay CDN's origin ("https://<overlay_cdn_host>" or a loopback stand-in's); empty for none.
  std::string overlay_cdn_origin;
};

// True when the Host header passes (see above); bytes other than tab and 0x20-0x7E fail.
[[nodiscard]] bool host_is_loopback(const std::string* host, std::uint16_t port);

// True without an Origin, or for this server's own two origins and the overlay CDN's.
[[nodiscard]] bool overlay_origin_allowed(const CorsPolicy& policy, const std::string* origin);

// The host guard's answer to a request whose Host fails; none for one that passes.
[[nodiscard]] std::optional<Response> host_refusal(std::uint16_t port, const Request& request);
// Adds cache-control "no-store" to an answer that has no cache-control of its own.
void add_no_store(Response& response);

// The preflight answer to an OPTIONS request on a CORS path; none for every other request.
[[nodiscard]] std::optional<Response> cors_preflight(const CorsPolicy& policy, const Request& request);
// Adds the CORS headers to the answer of a request that was not a preflight, where they belong.
void add_cors_headers(const CorsPolicy& policy, const Request& request, Response& response);

}  // namespace qv::local_api
