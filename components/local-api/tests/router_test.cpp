// Tests of path matching: captures, the catch-all, trailing slashes, 405 and the fallback.
#include <gtest/gtest.h>

#include <variant>

#include "qv/async/test_loop.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {
namespace router_test {
namespace {

// The body shows which route matched and what it captured. Captures appear in the iteration order
// of PathParams, not of the pattern: for "/kits/{slug}/{*path}" path comes before slug.
Handler echo(std::string name) {
  return [name](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    Response response;
    response.body = name;
    for (const auto& [key, value] : params) response.body += " " + key + "=" + value;
    co_return response;
  };
}

// The answer of the route the router finds: its handler's, run on `loop`, or the router's own.
Response answer(const Router& router, async::testing::Loop& loop, Request& request) {
  // find fills params and the handler's coroutine takes them by reference, so they must live until
  // the loop has finished it. That is why the coroutine is run here and not returned.
  PathParams params;
  auto found = router.find(request, params);
  if (auto* refused = std::get_if<Response>(&found)) return std::move(*refused);
  return loop.finish((*std::get<const Handler*>(found))(request, params));
}

Router table() {
  Router router;
  // The two kits patterns overlap on their prefix: "/kits/racer/" must reach the entry route, and
  // the catch-all takes over once something follows the slash.
  router.route("GET", "/v1/events", echo("events"))
      .route("GET", "/v1/events/poll", echo("poll"))
      .route("POST", "/v1/live/start", echo("start"))
      .route("GET", "/v1/overlays/{id}", echo("snapshot"))
      .route("GET", "/v1/overlays/{id}/ws", echo("overlay-ws"))
      .route("GET", "/overlay/assets/{*path}", echo("asset"))
      .route("GET", "/kits/{slug}/", echo("kit-entry"))
      .route("GET", "/kits/{slug}/{*path}", echo("kit-file"))
      .fallback(echo("fallback"));
  return router;
}

TEST(Router, MatchesPatternsInOrder) {
  struct Case {
    const char* method;
    const char* path;
    unsigned status;
    const char* body;
  };
  // A capture or catch-all needs at least one character, so "/v1/overlays/" and "/kits//" go to
  // the fallback. A trailing slash is significant both ways. HEAD is served by the GET route. A
  // known path with another method gives 405 and does not reach the fallback.
  const Case cases[] = {
      {"GET", "/v1/events", 200, "events"},
      {"GET", "/v1/events/poll", 200, "poll"},
      {"HEAD", "/v1/events/poll", 200, "poll"},
      {"GET", "/v1/events/", 200, "fallback"},
      {"GET", "/v1/overlays/ab12", 200, "snapshot id=ab12"},
      {"GET", "/v1/overlays/ab12/ws", 200, "overlay-ws id=ab12"},
      {"GET", "/v1/overlays/", 200, "fallback"},
      {"GET", "/overlay/assets/js/core/a.js", 200, "asset path=js/core/a.js"},
      {"GET", "/overlay/assets/", 200, "fallback"},
      {"GET", "/kits/racer/", 200, "kit-entry slug=racer"},
      {"GET", "/kits/racer", 200, "fallback"},
      {"GET", "/kits/racer/img/car.png", 200, "kit-file path=img/car.png slug=racer"},
      {"GET", "/kits//", 200, "fallback"},
      {"GET", "/nothing", 200, "fallback"},
      {"GET", "/", 200, "fallback"},
      {"OPTIONS", "/v1/events", 405, ""},
      {"GET", "/v1/live/start", 405, ""},
      {"DELETE", "/kits/racer/", 405, ""},
  };
  // find returns a pointer to a handler, not a copy, so the router has to outlive each answer.
  const Router router = table();
  async::testing::Loop loop;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Request request{c.method, c.path, c.path, "", {}, ""};
    const Response response = answer(router, loop, request);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(Router, MethodNotAllowedNamesThePathsMethods) {
  const Router router = table();
  async::testing::Loop loop;
  Request request{"DELETE", "/v1/live/start", "/v1/live/start", "", {}, ""};
  const Response response = answer(router, loop, request);
  EXPECT_EQ(response.status, 405U);
  // The pointer is checked before it is dereferenced below. The two spellings, "Allow" and
  // "allow", show that the header lookup ignores case.
  ASSERT_NE(response.header("Allow"), nullptr);
  EXPECT_EQ(*response.header("allow"), "POST");
}

}  // namespace
}  // namespace router_test
}  // namespace qv::local_api
