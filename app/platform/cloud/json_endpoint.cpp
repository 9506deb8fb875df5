// platform/cloud/json_endpoint.cpp - the endpoints of the untyped JSON request, and the request.
#include "platform/cloud/json_endpoint.hpp"

#include <string_view>

#include "platform/cloud/flags.hpp"
#include "qv/text/encoding.hpp"

namespace qv::app::platform::cloud {
namespace {

using http::Method;

constexpr std::string_view kLiveProfilesPath = "/v1/live-profiles";

std::string game_resource(const PathSegment& game_id, std::string_view rest) {
  return "/v1/games/" + game_id.encoded() + std::string(rest);
}

std::string live_profile_resource(const PathSegment& profile_id) {
  return std::string(kLiveProfilesPath) + "/" + profile_id.encoded();
}

}  // namespace

JsonEndpoint JsonEndpoint::game(const PathSegment& game_id) { return {Method::Get, game_resource(game_id, "")}; }
JsonEndpoint JsonEndpoint::game_actions(const PathSegment& game_id) {
  return {Method::Get, game_resource(game_id, "/actions")};
}
JsonEndpoint JsonEndpoint::game_config(const PathSegment& game_id) {
  return {Method::Get, game_resource(game_id, "/config")};
}
JsonEndpoint JsonEndpoint::game_templates(const PathSegment& game_id) {
  return {Method::Get, game_resource(game_id, "/templates")};
}
JsonEndpoint JsonEndpoint::validate_config(const PathSegment& game_id) {
  return {Method::Post, game_resource(game_id, "/config/validate")};
}
JsonEndpoint JsonEndpoint::preview(const PathSegment& game_id) {
  return {Method::Post, game_resource(game_id, "/preview")};
}
JsonEndpoint JsonEndpoint::save_config(const PathSegment& game_id) {
  return {Method::Put, game_resource(game_id, "/config")};
}
JsonEndpoint JsonEndpoint::reset_config(const PathSegment& game_id) {
  return {Method::Post, game_resource(game_id, "/config/reset")};
}
JsonEndpoint JsonEndpoint::test_event(const PathSegment& game_id) {
  return {Method::Post, game_resource(game_id, "/test-event")};
}
JsonEndpoint JsonEndpoint::flags() { return {Method::Get, std::string(kFlagsPath)}; }
JsonEndpoint JsonEndpoint::gifts_all_regions() { return {Method::Get, "/v1/gifts?region=all"}; }
JsonEndpoint JsonEndpoint::controls(const PathSegment& game_id) {
  return {Method::Get, game_resource(game_id, "/controls")};
}
JsonEndpoint JsonEndpoint::save_control_values(const PathSegment& game_id) {
  return {Method::Put, game_resource(game_id, "/controls/values")};
}
JsonEndpoint JsonEndpoint::live_profiles() { return {Method::Get, std::string(kLiveProfilesPath)}; }
JsonEndpoint JsonEndpoint::live_profile(const PathSegment& profile_id) {
  return {Method::Get, live_profile_resource(profile_id)};
}
JsonEndpoint JsonEndpoint::put_live_profile(const PathSegment& profile_id) {
  return {Method::Put, live_profile_resource(profile_id)};
}
JsonEndpoint JsonEndpoint::delete_live_profile(const PathSegment& profile_id, std::int64_t expected_version) {
  text::FormQuery query;
  query.add("expected_version", std::to_string(expected_version));
  return {Method::Delete, live_profile_resource(profile_id) + "?" + query.str()};
}

Call<json::Value> json_request(http::ApiClient client, std::string access_token, const JsonEndpoint& endpoint,
                               std::optional<json::Value> body) {
  if (body) {
    return http::send_json<json::Value>(std::move(client), endpoint.method(), endpoint.path(), std::move(access_token),
                                        *body);
  }
  return http::get_json<json::Value>(std::move(client), endpoint.method(), endpoint.path(), std::move(access_token));
}

}  // namespace qv::app::platform::cloud
