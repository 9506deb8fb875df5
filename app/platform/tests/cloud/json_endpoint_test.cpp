// Tests of the untyped JSON request: each endpoint's method and path (ids encoded, queries form-
// encoded), the body sent as given, and answers taken as any well-formed JSON.
#include "platform/cloud/json_endpoint.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace json_endpoint_test {
namespace {

using http::Method;

PathSegment segment(std::string_view id) { return PathSegment::from(id).value(); }

TEST(JsonEndpoint, MethodsAndPaths) {
  const PathSegment game = segment("g-1");
  const PathSegment profile = segment("p_9");
  struct Case {
    JsonEndpoint endpoint;
    Method method;
    std::string path;
  };
  const Case cases[] = {
      {JsonEndpoint::game(game), Method::Get, "/v1/games/g-1"},
      {JsonEndpoint::game_actions(game), Method::Get, "/v1/games/g-1/actions"},
      {JsonEndpoint::game_config(game), Method::Get, "/v1/games/g-1/config"},
      {JsonEndpoint::game_templates(game), Method::Get, "/v1/games/g-1/templates"},
      {JsonEndpoint::flags(), Method::Get, "/v1/flags/me"},
      {JsonEndpoint::gifts_all_regions(), Method::Get, "/v1/gifts?region=all"},
      {JsonEndpoint::validate_config(game), Method::Post, "/v1/games/g-1/config/validate"},
      {JsonEndpoint::preview(game), Method::Post, "/v1/games/g-1/preview"},
      {JsonEndpoint::save_config(game), Method::Put, "/v1/games/g-1/config"},
      {JsonEndpoint::reset_config(game), Method::Post, "/v1/games/g-1/config/reset"},
      {JsonEndpoint::test_event(game), Method::Post, "/v1/games/g-1/test-event"},
      {JsonEndpoint::controls(game), Method::Get, "/v1/games/g-1/controls"},
      {JsonEndpoint::save_control_values(game), Method::Put, "/v1/games/g-1/controls/values"},
      {JsonEndpoint::live_profiles(), Method::Get, "/v1/live-profiles"},
      {JsonEndpoint::live_profile(profile), Method::Get, "/v1/live-profiles/p_9"},
      {JsonEndpoint::put_live_profile(profile), Method::Put, "/v1/live-profiles/p_9"},
      {JsonEndpoint::delete_live_profile(profile, 4), Method::Delete, "/v1/live-profiles/p_9?expected_version=4"},
      {JsonEndpoint::delete_live_profile(profile, -2), Method::Delete, "/v1/live-profiles/p_9?expected_version=-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.endpoint.method(), c.method) << c.path;
    EXPECT_EQ(c.endpoint.path(), c.path);
  }
}

TEST(JsonEndpoint, IdsStayInsideTheirSegment) {
  EXPECT_EQ(JsonEndpoint::save_config(segment("a/b?c=d#e")).path(), "/v1/games/a%2Fb%3Fc%3Dd%23e/config");
  EXPECT_EQ(JsonEndpoint::controls(segment("x%2F")).path(), "/v1/games/x%252F/controls");
  EXPECT_EQ(JsonEndpoint::delete_live_profile(segment("p?expected_version=0&"), 7).path(),
            "/v1/live-profiles/p%3Fexpected_version%3D0%26?expected_version=7");
}

std::vector<Answer<json::Value>> untyped_answers() {
  return {
      {"object kept as parsed", 200, R"({"b":1,"a":[true,null]})", ok(parse(R"({"a":[true,null],"b":1})"))},
      {"bare string", 200, R"("texto")", ok(json::Value("texto"))},
      {"bare array", 201, "[1,2,3]", ok(parse("[1,2,3]"))},
      unreadable<json::Value>("truncated", R"({"a":)"),
  };
}

TEST_F(BindingTest, UntypedGetSendsNoBody) {
  check(Binding<json::Value>{
      "GET", "/v1/games/g-1/templates", std::nullopt,
      [](http::ApiClient c, std::string t) { return json_request(c, t, JsonEndpoint::game_templates(segment("g-1"))); },
      untyped_answers()});
}

TEST_F(BindingTest, UntypedPutSendsTheBody) {
  const json::Value body = parse(R"({"values":{"speed":2,"name":"ñ"},"expected_version":3})");
  check(Binding<json::Value>{"PUT", "/v1/games/g-1/controls/values",
                             R"({"expected_version":3,"values":{"name":"ñ","speed":2}})",
                             [body](http::ApiClient c, std::string t) {
                               return json_request(c, t, JsonEndpoint::save_control_values(segment("g-1")), body);
                             },
                             untyped_answers()});
}

TEST_F(BindingTest, UntypedDeleteCarriesItsQuery) {
  check(Binding<json::Value>{"DELETE",
                             "/v1/live-profiles/p%2F1?expected_version=12",
                             std::nullopt,
                             [](http::ApiClient c, std::string t) {
                               return json_request(c, t, JsonEndpoint::delete_live_profile(segment("p/1"), 12));
                             },
                             {{"ignored answer", 200, R"({"deleted":true})", ok(parse(R"({"deleted":true})"))}}});
}

TEST_F(BindingTest, UntypedGiftList) {
  check(Binding<json::Value>{
      "GET",
      "/v1/gifts?region=all",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return json_request(c, t, JsonEndpoint::gifts_all_regions()); },
      {{"list", 200, R"({"gifts":[]})", ok(parse(R"({"gifts":[]})"))}}});
}

}  // namespace
}  // namespace json_endpoint_test
}  // namespace qv::app::platform::cloud::testing
