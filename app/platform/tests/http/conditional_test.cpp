// Tests of conditional_get against the fake cloud: entity tags both ways, 304, other statuses.
#include "platform/http/conditional.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "cloud_fixture.hpp"

namespace qv::app::platform::http::testing {
namespace conditional_test {
namespace {

// Runs conditional_get through a real ApiClient against the fake cloud and follows the entity tag
// both ways: out in If-None-Match, back from ETag. A 200 gives the raw body with its tag, a 304
// gives NotModified, and the other answers tried here give an ApiError. Around the result the
// tests look at the request the cloud recorded, the log and the observer, whose take() empties its
// list so that each check sees just the newest reports.
TEST_F(CloudTest, ConditionalGetReturnsTheRawBodyWithItsTagAndSendsTheGivenTag) {
  // The body is not JSON and must still come back untouched. The tag holds a tab, which is
  // accepted, and it returns with its weak prefix and quotes.
  cloud.on("GET", "/v1/overlays/package").reply(200, "raw, not JSON").header("ETag", "W/\"v\t2\"");
  const auto fetched = run(conditional_get(client, "/v1/overlays/package", "tok", "\"v1\""));
  ASSERT_TRUE(fetched.has_value());
  const auto* body = std::get_if<ConditionalFetch::Fetched>(&fetched->value);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->body, "raw, not JSON");
  EXPECT_EQ(body->etag, "W/\"v\t2\"");

  const qv::testing::RecordedRequest sent = cloud.requests().at(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_TRUE(sent.header("X-Request-Id").has_value());
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});
  EXPECT_TRUE(capture.events().empty());
}

TEST_F(CloudTest, ConditionalGetWithoutTagAndWithAnUnprintableTag) {
  cloud.on("GET", "/v1/a").reply(200, "{}").header("ETag", "\"caf\xC3\xA9\"");
  const auto fetched = run(conditional_get(client, "/v1/a", "tok", std::nullopt));
  ASSERT_TRUE(fetched.has_value());
  // The bytes C3 A9 are outside ASCII. Such a tag is dropped, but the fetch still succeeds with
  // its body.
  EXPECT_EQ(std::get<ConditionalFetch::Fetched>(fetched->value).etag, std::nullopt);
  // Without a tag the header is left out altogether, not sent empty.
  EXPECT_EQ(cloud.requests().at(0).header("If-None-Match"), std::nullopt);
}

TEST_F(CloudTest, ConditionalGetNotModified) {
  cloud.on("GET", "/v1/a").reply(304);
  const auto result = run(conditional_get(client, "/v1/a", "tok", "\"v1\""));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(std::holds_alternative<ConditionalFetch::NotModified>(result->value));
  const log::CapturedEvent event = logged("http.not_modified");
  EXPECT_EQ(event.text("path"), "/v1/a");
  // The log and the request must share one id, or a log line could not be matched to what the
  // cloud received.
  EXPECT_EQ(event.text("request_id"), cloud.requests().at(0).header("X-Request-Id"));
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});
}

TEST_F(CloudTest, ConditionalGetOtherStatusesAreErrors) {
  std::atomic<int> listener_calls{0};
  client.set_update_required_listener([&](std::string_view) { ++listener_calls; });
  struct Case {
    unsigned status;
    const char* body;
    const char* code;
    const char* report;
  };
  // Even a 201 is an error here, and since its body {} holds no envelope the code is
  // COMMON_INTERNAL. The observer hears success for 404 and 426 because the cloud did answer; the
  // 503 is reported as a failure.
  const Case cases[] = {
      {201, "{}", "COMMON_INTERNAL", "success"},
      {404, R"({"error":{"code":"COMMON_NOT_FOUND"}})", "COMMON_NOT_FOUND", "success"},
      {426, R"({"error":{"code":"AGENT_UPDATE_REQUIRED"}})", "AGENT_UPDATE_REQUIRED", "success"},
      {503, "", "COMMON_INTERNAL", "failure: http 503"},
  };
  for (const Case& c : cases) {
    log::ScopedCapture case_capture;
    const std::string path = "/v1/status/" + std::to_string(c.status);
    cloud.on("GET", path).reply(c.status, c.body);
    const auto result = run(conditional_get(client, path, "tok", std::nullopt));
    ASSERT_FALSE(result.has_value()) << c.status;
    ASSERT_NE(result.error().api(), nullptr) << c.status;
    EXPECT_EQ(std::get<ApiError::Api>(result.error().value).status, c.status);
    EXPECT_EQ(std::get<ApiError::Api>(result.error().value).code, c.code);
    EXPECT_EQ(observer->take(), std::vector<std::string>{c.report});
    // All four statuses are logged under http.api_error, the 503 included, whereas get_json logs a
    // 503 as http.request_failed.
    const auto events = case_capture.sink().events_with_key("http.api_error");
    ASSERT_EQ(events.size(), 1u) << c.status;
    EXPECT_EQ(number_field(events[0], "status"), c.status);
    EXPECT_EQ(events[0].text("code"), c.code);
  }
  // One call over the whole table: the 426 reaches the listener and the other three statuses do
  // not.
  EXPECT_EQ(listener_calls.load(), 1);
}

TEST_F(CloudTest, ConditionalGetConnectionRefused) {
  std::string closed_url;
  {
    // The fake cloud ends with this block, which leaves closed_url pointing at a port where nobody
    // listens. The address has to be copied out before that.
    qv::testing::FakeCloud gone;
    closed_url = gone.base_url();
  }
  // make_client attaches the fixture's observer to this client too, so its report can be read from
  // observer below.
  ApiClient unreachable = make_client({}, closed_url);
  const auto result = run(conditional_get(unreachable, "/v1/a", "tok", std::nullopt));
  ASSERT_FALSE(result.has_value());
  ASSERT_NE(result.error().network_failure(), nullptr);
  EXPECT_EQ(observer->take(),
            std::vector<std::string>{"failure: " + std::get<ApiError::Network>(result.error().value).text});
  EXPECT_EQ(logged("http.request_failed").text("path"), "/v1/a");
}

}  // namespace
}  // namespace conditional_test
}  // namespace qv::app::platform::http::testing
