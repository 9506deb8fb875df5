// qv/local_api/middleware.hpp - the two layers around every route: `host_guard` and `cors`.
//
// `host_guard` lets through only requests whose Host is exactly "127.0.0.1:<port>" or
// "localhost:<port>" (a page of another site that resolves its name to 127.0.0.1 never names our
// host so), answers everything else 403 ORIGIN_FORBIDDEN {"reason": "host_not_loopback"} without
// running the inner layers, and gives a passing answer without its own cache-control "no-store".
//
// `cors` acts on "/v1/status", "/v1/events/poll", "/v1/config", "/v1/settings", "/v1/live/start"
// and every path below "/overlay/" and "/v1/overlays/": an OPTIONS request is answered 204 with
// the five preflight headers without running the handler, any other method gets
// access-control-allow-origin "*" and access-control-expose-headers "ETag" on whatever it answers.
// The overlay paths serve viewers' names and pictures without a key, so there a request that names
// an Origin other than this server's own two or the overlay CDN's gets no CORS header at all (a
// page of another site cannot read them); a keyed route keeps "*", since its key is the check.
//
// Lives on: any thread (pure functions of their inputs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/local_api/http.hpp"

namespace qv::local_api {

// The rest of the chain, run at most once.
using Next = std::function<boost::asio::awaitable<Response>()>;

struct CorsPolicy {
  std::uint16_t port = 0;
  // The overlay CDN's origin ("https://<overlay_cdn_host>" or a loopback stand-in's); empty for none.
  std::string overlay_cdn_origin;
};

// True when the Host header passes (see above); bytes other than tab and 0x20-0x7E fail.
[[nodiscard]] bool host_is_loopback(const std::string* host, std::uint16_t port);

// True without an Origin, or for this server's own two origins and the overlay CDN's.
[[nodiscard]] bool overlay_origin_allowed(const CorsPolicy& policy, const std::string* origin);

[[nodiscard]] boost::asio::awaitable<Response> host_guard(std::uint16_t port, const Request& request, const Next& inner);
[[nodiscard]] boost::asio::awaitable<Response> cors(const CorsPolicy& policy, const Request& request, const Next& inner);

}  // namespace qv::local_api
