// qv/local_api/middleware.cpp - the host guard and the CORS layer.
#include "qv/local_api/middleware.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "qv/local_api/envelope.hpp"

namespace qv::local_api {
namespace {

// Decides which requests may reach the local server and which answers a web page may read.
// host_refusal checks the Host header, cors_preflight answers OPTIONS requests itself, and
// add_cors_headers and add_no_store complete a finished response. In the functions that return an
// optional response, none means that the request goes on. These listed paths take any origin,
// while the overlay paths check it.
constexpr std::array<std::string_view, 5> kCorsPaths = {"/v1/status", "/v1/events/poll", "/v1/config", "/v1/settings",
                                                        "/v1/live/start"};

bool is_overlay_path(std::string_view path) { return path.starts_with("/overlay/") || path.starts_with("/v1/overlays/"); }

bool is_cors_path(std::string_view path) {
  return is_overlay_path(path) || std::ranges::find(kCorsPaths, path) != kCorsPaths.end();
}

// On the overlay paths an Origin, when given, must be this server's own or the overlay CDN's.
bool origin_allowed(const CorsPolicy& policy, const Request& request) {
  return !is_overlay_path(request.path) || overlay_origin_allowed(policy, request.header("origin"));
}

}  // namespace

bool overlay_origin_allowed(const CorsPolicy& policy, const std::string* origin) {
  // A request without an Origin header passes.
  if (origin == nullptr) return true;
  return *origin == fmt::format("http://127.0.0.1:{}", policy.port) ||
         *origin == fmt::format("http://localhost:{}", policy.port) ||
         (!policy.overlay_cdn_origin.empty() && *origin == policy.overlay_cdn_origin);
}

// The port is part of the match, so a bare "localhost" is refused, as is a missing header. A page
// reached through another name that resolves to this machine sends that name in Host and does not
// match.
bool host_is_loopback(const std::string* host, std::uint16_t port) {
  if (host == nullptr) return false;
  if (!is_visible_header_text(*host)) return false;
  return *host == fmt::format("127.0.0.1:{}", port) || *host == fmt::format("localhost:{}", port);
}

std::optional<Response> host_refusal(std::uint16_t port, const Request& request) {
  if (host_is_loopback(request.header("host"), port)) return std::nullopt;
  return error_response(LocalApiError::origin_forbidden());
}

void add_no_store(Response& response) {
  // A cache-control already set, such as the no-cache on kit files, is kept.
  if (response.header("cache-control") == nullptr) response.headers.push_back({"cache-control", "no-store"});
}

std::optional<Response> cors_preflight(const CorsPolicy& policy, const Request& request) {
  if (request.method != "OPTIONS" || !is_cors_path(request.path)) return std::nullopt;
  Response preflight;
  preflight.status = 204;
  // A refused origin still gets the 204, only without these headers, and their absence makes the
  // browser hold back the real request.
  if (origin_allowed(policy, request)) {
    preflight.headers = {{"access-control-allow-origin", "*"},
                         {"access-control-allow-methods", "GET, POST, OPTIONS"},
                         {"access-control-allow-headers", "x-api-key, if-none-match, content-type"},
                         {"access-control-allow-private-network", "true"},
                         {"access-control-max-age", "600"}};
  }
  return preflight;
}

void add_cors_headers(const CorsPolicy& policy, const Request& request, Response& response) {
  if (!is_cors_path(request.path) || !origin_allowed(policy, request)) return;
  response.set_header("access-control-allow-origin", "*");
  // Scripts on another origin can read ETag only when it is listed here; they need it to send the
  // if-none-match that the preflight allows.
  response.set_header("access-control-expose-headers", "ETag");
}

}  // namespace qv::local_api
