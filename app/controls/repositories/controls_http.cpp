// controls/repositories/controls_http.cpp - the controls endpoints.
#include "controls/repositories/controls_http.hpp"

#include <utility>

#include "auth/authed_json.hpp"
#include "platform/cloud/json_endpoint.hpp"

namespace qv::app::controls {
namespace {

using platform::cloud::JsonEndpoint;
using platform::cloud::PathSegment;

// Turns a game id into a checked path segment, then sends the request through the authenticated
// JSON call. A segment that cannot be built ends the call before anything is sent, and this helper
// reports it as a local AuthError, so callers handle one error type for both cases.
platform::AuthError bad_segment(const platform::PlatformError& error) {
  return platform::AuthError{platform::AuthError::Local{error.display()}};
}

}  // namespace

boost::asio::awaitable<ControlsAnswer> ControlsHttp::fetch_controls(std::string game_id) const {
  auto segment = PathSegment::from(game_id);
  if (!segment) co_return std::unexpected(bad_segment(segment.error()));
  auto answer = co_await auth::authed_json(api_, tokens_, JsonEndpoint::controls(*segment));
  co_return answer;
}

boost::asio::awaitable<ControlsAnswer> ControlsHttp::save_control_values(std::string game_id, json::Value values) const {
  auto segment = PathSegment::from(game_id);
  if (!segment) co_return std::unexpected(bad_segment(segment.error()));
  // The values are wrapped, not sent bare: {"jump": 1} goes out as {"values": {"jump": 1}}.
  json::Value body = json::Value::object();
  body["values"] = std::move(values);
  auto answer = co_await auth::authed_json(api_, tokens_, JsonEndpoint::save_control_values(*segment), std::move(body));
  co_return answer;
}

}  // namespace qv::app::controls
