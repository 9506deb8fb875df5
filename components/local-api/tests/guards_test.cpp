// Tests of the host guard and the CORS layer over the whole route table, without a socket.
#include <gtest/gtest.h>

#include <vector>

#include "qv/async/test_loop.hpp"
#include "route_fixture.hpp"

namespace qv::local_api {
namespace guards_test {
namespace {

// The port a Host header has to name. The headers and origins in the tests spell it out as 17920,
// so changing it means changing them too.
constexpr std::uint16_t kPort = 17920;
// The refusal's whole body, compared byte for byte, so the order of its keys counts.
constexpr const char* kForbidden =
    R"({"error":{"code":"ORIGIN_FORBIDDEN","details":{"reason":"host_not_loopback"},"message":"origin authentication failed"}})";

class Guards : public ::testing::Test {
 protected:
  // Adds no header of its own, so a test can leave out Host or send a bad one. The path fills two
  // fields of the request, and the query and the body stay empty.
  Response send(std::string method, std::string path, std::vector<Header> headers) {
    Request request{std::move(method), path, path, "", std::move(headers), ""};
    return loop_.finish(service_(request));
  }
  Response get(std::string path, std::vector<Header> extra = {}) {
    extra.push_back({"Host", "127.0.0.1:17920"});
    return send("GET", std::move(path), std::move(extra));
  }
  Response options(std::string path, std::vector<Header> extra = {}) {
    extra.push_back({"Host", "localhost:17920"});
    return send("OPTIONS", std::move(path), std::move(extra));
  }

  // Shared with the handlers and kept for the whole test, so a test that loops over cases sets it
  // back to zero before each request.
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
  LocalApiState state_{testing::stand_in_options(), {}, {}};
  // Members are initialised in the order they are declared, so `calls_` and `state_` have to stay
  // above this one, which is built from them.
  Service service_ = build_router(state_, kPort, testing::stand_in_handlers(calls_));
  async::testing::Loop loop_;
};

// True if at least one header of the CORS family is present. The prefix is matched in lower case,
// as the answers write their header names.
bool has_cors(const Response& response) {
  for (const auto& header : response.headers) {
    if (header.name.starts_with("access-control-")) return true;
  }
  return false;
}

// The comparison is exact: localhost:17920 passes, while another port, a missing port, upper case,
// a trailing dot or the IPv6 loopback is refused.
TEST_F(Guards, HostMustNameTheLoopbackAndThePortExactly) {
  struct Case {
    const char* name;
    std::vector<Header> headers;
    bool passes;
  };
  const Case cases[] = {
      {"127.0.0.1 with the port", {{"Host", "127.0.0.1:17920"}}, true},
      {"localhost with the port", {{"Host", "localhost:17920"}}, true},
      {"no Host", {}, false},
      {"no port", {{"Host", "127.0.0.1"}}, false},
      {"another port", {{"Host", "127.0.0.1:17921"}}, false},
      {"upper-case name", {{"Host", "LOCALHOST:17920"}}, false},
      {"trailing dot", {{"Host", "localhost.:17920"}}, false},
      {"IPv6 loopback", {{"Host", "[::1]:17920"}}, false},
      {"another site resolving to us", {{"Host", "evil.example:17920"}}, false},
      {"a byte above 0x7E", {{"Host", "localhost:17920\xC3\xA9"}}, false},
      {"a control byte", {{"Host", std::string("localhost:17920\x01")}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls_->store(0);
    // "/v1/status" is a CORS path, so a refusal shows that the guard runs before the CORS layer.
    const Response response = send("GET", "/v1/status", c.headers);
    if (c.passes) {
      EXPECT_EQ(response.status, 200U);
      // Exactly one run: the request reached its handler and was not handled twice.
      EXPECT_EQ(calls_->load(), 1);
      continue;
    }
    EXPECT_EQ(response.status, 403U);
    EXPECT_EQ(response.body, kForbidden);
    EXPECT_EQ(calls_->load(), 0);
    EXPECT_FALSE(has_cors(response));
    // Even the no-store default is absent, so a refusal also skips the step that adds it to
    // passing answers.
    EXPECT_EQ(response.header("cache-control"), nullptr);
  }
}

// With a good Host these two requests would get 204 and 404. Getting 403 for both shows that the
// Host check comes before the preflight answer and before the route lookup.
TEST_F(Guards, HostIsCheckedBeforeRoutingAndPreflight) {
  const Response preflight = send("OPTIONS", "/v1/config", {{"Host", "example.com"}});
  EXPECT_EQ(preflight.status, 403U);
  EXPECT_FALSE(has_cors(preflight));
  const Response unknown = send("GET", "/nothing", {{"Host", "example.com:17920"}});
  EXPECT_EQ(unknown.status, 403U);
}

// no-store is a default: the harness answer brings its own no-cache and keeps it, while the
// others, preflights included, are given no-store.
TEST_F(Guards, PassingAnswersGetNoStoreUnlessTheySetTheirOwn) {
  EXPECT_EQ(*get("/v1/status").header("cache-control"), "no-store");
  EXPECT_EQ(*get("/kits/racer/").header("cache-control"), "no-store");
  EXPECT_EQ(*get("/harness").header("cache-control"), "no-cache");
  EXPECT_EQ(*options("/v1/config").header("cache-control"), "no-store");
}

// Preflights are answered by path alone: /overlay/a/b/c gets 204 here although a GET of it is a
// 404 in the table below.
TEST_F(Guards, PreflightOnCorsPathsAnswersWithoutTheHandler) {
  const char* paths[] = {"/v1/status", "/v1/events/poll", "/v1/config", "/v1/settings", "/v1/live/start",
                         "/v1/overlays/abc", "/overlay/abc", "/overlay/a/b/c"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    calls_->store(0);
    const Response response = options(path);
    EXPECT_EQ(response.status, 204U);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(calls_->load(), 0);
    // Must hold before the loop below indexes six headers; it also rules out extra ones.
    ASSERT_EQ(response.headers.size(), 6U);
    const std::pair<const char*, const char*> expected[] = {
        {"access-control-allow-origin", "*"},
        {"access-control-allow-methods", "GET, POST, OPTIONS"},
        {"access-control-allow-headers", "x-api-key, if-none-match, content-type"},
        {"access-control-allow-private-network", "true"},
        {"access-control-max-age", "600"},
        {"cache-control", "no-store"},
    };
    // Compares by position, so the order of the headers is checked along with their values.
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(response.headers[i].name, expected[i].first);
      EXPECT_EQ(response.headers[i].value, expected[i].second);
    }
  }
}

// CORS headers depend on the path and not on the outcome: 401, 404 and 405 answers carry them on a
// CORS path, so a page can read the error. /v1/statusx gets none, since sharing a prefix with
// /v1/status is not enough. An OPTIONS outside the CORS paths is no preflight and ends as a plain
// 405.
TEST_F(Guards, CorsTableOverPathAndMethod) {
  struct Case {
    const char* method;
    const char* path;
    unsigned status;
    bool cors;
  };
  const Case cases[] = {
      {"OPTIONS", "/v1/events", 405, false},
      {"OPTIONS", "/kits/racer/", 405, false},
      {"OPTIONS", "/harness", 405, false},
      {"GET", "/v1/status", 200, true},
      {"GET", "/v1/config", 401, true},
      {"POST", "/v1/live/start", 401, true},
      {"POST", "/v1/config", 405, true},
      {"GET", "/v1/events", 401, false},
      {"GET", "/harness", 200, false},
      {"GET", "/harness/assets/app.js", 200, false},
      {"GET", "/kits/racer/index.html", 200, false},
      {"GET", "/overlay/abc", 200, true},
      {"GET", "/overlay/a/b/c", 404, true},
      {"GET", "/v1/overlays/abc", 200, true},
      {"GET", "/v1/statusx", 404, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Request request{c.method, c.path, c.path, "", {{"Host", "127.0.0.1:17920"}}, ""};
    const Response response = loop_.finish(service_(request));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(has_cors(response), c.cors);
    // Without CORS there are no such headers to dereference below.
    if (!c.cors) continue;
    EXPECT_EQ(*response.header("access-control-allow-origin"), "*");
    EXPECT_EQ(*response.header("access-control-expose-headers"), "ETag");
  }
}

TEST_F(Guards, OverlayPathsAnswerCorsOnlyToTheirOwnOrigins) {
  struct Case {
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:17920", true},
      {"http://localhost:17920", true},
      {"https://overlays.example.com", true},
      {"https://evil.example", false},
      {"http://localhost:17921", false},
      {"http://overlays.example.com", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    for (const char* path : {"/overlay/abc", "/v1/overlays/abc", "/overlay/a/b/c"}) {
      SCOPED_TRACE(path);
      const Response page = get(path, {{"Origin", c.origin}});
      EXPECT_EQ(has_cors(page), c.allowed);
      const Response preflight = options(path, {{"Origin", c.origin}});
      // A refused origin still gets 204; the refusal lies in the missing headers, which makes the
      // browser block the call.
      EXPECT_EQ(preflight.status, 204U);
      EXPECT_EQ(has_cors(preflight), c.allowed);
    }
    // Keyed routes keep "*": their key is the check.
    const Response keyed = get("/v1/config", {{"Origin", c.origin}});
    EXPECT_EQ(*keyed.header("access-control-allow-origin"), "*");
  }
}

// Near misses count as unknown: /kits/racer lacks the final slash of the served /kits/racer/, and
// /v1 is only a prefix of real routes.
TEST_F(Guards, UnknownPathsGetTheNotFoundEnvelope) {
  for (const char* path : {"/nothing", "/kits/racer", "/v1"}) {
    SCOPED_TRACE(path);
    const Response response = get(path);
    EXPECT_EQ(response.status, 404U);
    EXPECT_EQ(response.body, R"({"error":{"code":"COMMON_NOT_FOUND","details":{},"message":"resource not found"}})");
    EXPECT_EQ(*response.header("content-type"), "application/json; charset=utf-8");
  }
}

}  // namespace
}  // namespace guards_test
}  // namespace qv::local_api
