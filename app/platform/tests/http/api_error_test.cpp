// Tests of ApiError: reading the cloud's error envelope, the unauthorized check, the log form.
#include "platform/http/api_error.hpp"

#include <gtest/gtest.h>

#include "qv/json/json.hpp"

namespace qv::app::platform::http {
namespace api_error_test {
namespace {

// Checks how ApiError is read from a status and a body, when it matches an unauthorized code, and
// how it prints. The api helper builds the expected values, parsing details from JSON text, and
// the table compares whole errors. Throughout the table the HTTP status survives whatever the body
// holds, while an unreadable body gives COMMON_INTERNAL with null details and no delay.
ApiError api(std::uint16_t status, std::string code, const char* details = "null",
             std::optional<std::uint64_t> retry_after_ms = std::nullopt) {
  return {ApiError::Api{status, std::move(code), json::read_text<json::Value>(details).value(), retry_after_ms}};
}

TEST(ApiErrorFromBody, EnvelopeTable) {
  struct Case {
    std::uint16_t status;
    const char* body;
    ApiError expected;
  };
  // Unknown keys such as hint and trace_id are skipped, a null retry_after_ms counts as absent,
  // and white space around the envelope is allowed. One bad part spoils the whole: with a delay of
  // -1 or 1.5 the readable code "X" is lost as well, and so it is with a second code key or text
  // after the closing brace.
  const Case cases[] = {
      {429, R"({"error": {"code": "RATE_LIMITED", "retry_after_ms": 1500}})", api(429, "RATE_LIMITED", "null", 1500)},
      {422,
       R"({"error": {"code": "COMMON_VALIDATION_FAILED", "details": {"fields": [{"field": "email", "rule": "required"}]}}})",
       api(422, "COMMON_VALIDATION_FAILED", R"({"fields": [{"field": "email", "rule": "required"}]})")},
      {409, R"({"error": {"code": "X", "retry_after_ms": null, "hint": 1}, "trace_id": "t"})", api(409, "X")},
      {400, R"(  {"error": {"code": "X", "details": [1, 2]}}  )", api(400, "X", "[1, 2]")},
      // Unreadable envelopes.
      {400, R"({"error": {"code": 7}})", api(400, "COMMON_INTERNAL")},
      {400, R"({"error": {"details": {}}})", api(400, "COMMON_INTERNAL")},
      {400, R"({"code": "X"})", api(400, "COMMON_INTERNAL")},
      {400, R"({"error": {"code": "X", "retry_after_ms": -1}})", api(400, "COMMON_INTERNAL")},
      {400, R"({"error": {"code": "X", "retry_after_ms": 1.5}})", api(400, "COMMON_INTERNAL")},
      {400, R"({"error": {"code": "X", "code": "Y"}})", api(400, "COMMON_INTERNAL")},
      {400, R"({"error": {"code": "X"}} trailing)", api(400, "COMMON_INTERNAL")},
      {500, "<html>Bad gateway</html>", api(500, "COMMON_INTERNAL")},
      {503, "", api(503, "COMMON_INTERNAL")},
  };
  for (const Case& c : cases) EXPECT_EQ(ApiError::from_body(c.status, c.body), c.expected) << c.body;
}

// The three refused Api errors each differ from the accepted one in a single respect: the status
// 403, another code, or lower case. The network error has the right code as its text but no
// status, so it must not match.
TEST(ApiError, UnauthorizedCodeNeedsStatus401AndTheExactCode) {
  EXPECT_TRUE(api(401, "AUTH_TOKEN_EXPIRED").is_unauthorized_code("AUTH_TOKEN_EXPIRED"));
  EXPECT_FALSE(api(403, "AUTH_TOKEN_EXPIRED").is_unauthorized_code("AUTH_TOKEN_EXPIRED"));
  EXPECT_FALSE(api(401, "AUTH_TOKEN_INVALID").is_unauthorized_code("AUTH_TOKEN_EXPIRED"));
  EXPECT_FALSE(api(401, "auth_token_expired").is_unauthorized_code("AUTH_TOKEN_EXPIRED"));
  EXPECT_FALSE(ApiError::network("AUTH_TOKEN_EXPIRED").is_unauthorized_code("AUTH_TOKEN_EXPIRED"));
}

TEST(ApiError, DebugForm) {
  EXPECT_EQ(ApiError::network("Connection refused").debug(), "Network(Connection refused)");
  // Details print as compact JSON, and an absent delay prints as null. The JSON request tests
  // expect this same form in the error field of http.request_failed, so a change here also changes
  // the log.
  EXPECT_EQ(api(429, "RATE_LIMITED", R"({"a":1})", 1500).debug(),
            R"(Api {status: 429, code: "RATE_LIMITED", details: {"a":1}, retry_after_ms: 1500})");
  EXPECT_EQ(api(503, "COMMON_INTERNAL").debug(),
            R"(Api {status: 503, code: "COMMON_INTERNAL", details: null, retry_after_ms: null})");
}

}  // namespace
}  // namespace api_error_test
}  // namespace qv::app::platform::http
