// platform/cloud/json_endpoint.hpp - the untyped JSON request and the endpoints it serves.
//
// The rules editor, the game controls and the cloud copy of live profiles exchange free-form JSON
// documents with the cloud. Each of those uses is a `JsonEndpoint`, a method with its path, made
// only by the named constructors below, so ids always arrive as encoded path segments
// (path_segment.hpp) and queries through the form encoder. `json_request` sends the caller's JSON
// value as the body when one is given and answers any well-formed JSON value as parsed (a bare
// string or array included), the empty result or the `ApiError` (call.hpp).
//
// Lives on: any thread (`JsonEndpoint` is a plain value); `json_request` on the calling task.
// Errors: qv::app::platform::http::ApiError from `json_request`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/cloud/call.hpp"
#include "platform/cloud/path_segment.hpp"
#include "platform/http/api_client.hpp"
#include "qv/json/value.hpp"

namespace qv::app::platform::cloud {

class JsonEndpoint {
 public:
  // The rules editor, by game: the game document, its actions, its configuration and templates.
  [[nodiscard]] static JsonEndpoint game(const PathSegment& game_id);             // GET  /v1/games/{id}
  [[nodiscard]] static JsonEndpoint game_actions(const PathSegment& game_id);     // GET  .../actions
  [[nodiscard]] static JsonEndpoint game_config(const PathSegment& game_id);      // GET  .../config
  [[nodiscard]] static JsonEndpoint game_templates(const PathSegment& game_id);   // GET  .../templates
  [[nodiscard]] static JsonEndpoint validate_config(const PathSegment& game_id);  // POST .../config/validate
  [[nodiscard]] static JsonEndpoint preview(const PathSegment& game_id);          // POST .../preview
  [[nodiscard]] static JsonEndpoint save_config(const PathSegment& game_id);      // PUT  .../config
  [[nodiscard]] static JsonEndpoint reset_config(const PathSegment& game_id);     // POST .../config/reset
  [[nodiscard]] static JsonEndpoint test_event(const PathSegment& game_id);       // POST .../test-event
  // The rules editor's flags and gift list.
  [[nodiscard]] static JsonEndpoint flags();              // GET /v1/flags/me
  [[nodiscard]] static JsonEndpoint gifts_all_regions();  // GET /v1/gifts?region=all
  // A game's controls document and its values.
  [[nodiscard]] static JsonEndpoint controls(const PathSegment& game_id);             // GET .../controls
  [[nodiscard]] static JsonEndpoint save_control_values(const PathSegment& game_id);  // PUT .../controls/values
  // The cloud copy of live profiles.
  [[nodiscard]] static JsonEndpoint live_profiles();                                  // GET /v1/live-profiles
  [[nodiscard]] static JsonEndpoint live_profile(const PathSegment& profile_id);      // GET /v1/live-profiles/{id}
  [[nodiscard]] static JsonEndpoint put_live_profile(const PathSegment& profile_id);  // PUT /v1/live-profiles/{id}
  // DELETE /v1/live-profiles/{id}?expected_version={version}
  [[nodiscard]] static JsonEndpoint delete_live_profile(const PathSegment& profile_id, std::int64_t expected_version);

  [[nodiscard]] http::Method method() const noexcept { return method_; }
  // The path with its query, as sent.
  [[nodiscard]] const std::string& path() const noexcept { return path_; }

  friend bool operator==(const JsonEndpoint&, const JsonEndpoint&) = default;

 private:
  JsonEndpoint(http::Method method, std::string path) : method_(method), path_(std::move(path)) {}

  http::Method method_;
  std::string path_;
};

// Sends `endpoint` with `body` (compact JSON) when given, without a body otherwise.
[[nodiscard]] Call<json::Value> json_request(http::ApiClient client, std::string access_token,
                                             const JsonEndpoint& endpoint, std::optional<json::Value> body = {});

}  // namespace qv::app::platform::cloud
