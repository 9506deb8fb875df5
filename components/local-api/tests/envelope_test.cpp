// Tests of the error envelope: statuses, codes, details and the exact bytes of the answer.
#include <gtest/gtest.h>

#include "qv/local_api/envelope.hpp"

namespace qv::local_api {
namespace envelope_test {
namespace {

// The body is compared as text, not as parsed JSON, so a change in key order or spacing fails a
// case too.
struct EnvelopeCase {
  const char* name;
  LocalApiError error;
  unsigned status;
  const char* body;
};

TEST(ErrorEnvelope, AnswersEachKindWithItsStatusAndBody) {
  // Object keys come out sorted, while lists keep their order: details given as overlay, b are
  // written as b, overlay, but the validation fields stay types, cursor, wait. Null details and
  // empty texts are written out, not dropped.
  const EnvelopeCase cases[] = {
      {"origin", LocalApiError::origin_forbidden(), 403,
       R"({"error":{"code":"ORIGIN_FORBIDDEN","details":{"reason":"host_not_loopback"},"message":"origin authentication failed"}})"},
      {"validation, three fields in order, empty param kept",
       LocalApiError::validation({{"types", "oneof", "gift comment"}, {"cursor", "cursor", "^x$"}, {"wait", "numeric", ""}}),
       422,
       R"({"error":{"code":"COMMON_VALIDATION_FAILED","details":{"fields":[{"field":"types","param":"gift comment","rule":"oneof"},{"field":"cursor","param":"^x$","rule":"cursor"},{"field":"wait","param":"","rule":"numeric"}]},"message":"request validation failed"}})"},
      {"key invalid", LocalApiError::key_invalid(KeyInvalidReason::UnresolvedOffline), 401,
       R"({"error":{"code":"LOCAL_KEY_INVALID","details":{"reason":"unresolved_offline"},"message":"local api key invalid"}})"},
      {"not found, details null passed through", LocalApiError::not_found(nullptr), 404,
       R"({"error":{"code":"COMMON_NOT_FOUND","details":null,"message":"resource not found"}})"},
      {"not found, an object unchanged", LocalApiError::not_found({{"overlay", "a"}, {"b", 1}}), 404,
       R"({"error":{"code":"COMMON_NOT_FOUND","details":{"b":1,"overlay":"a"},"message":"resource not found"}})"},
      {"live start disabled", LocalApiError::live_start_disabled(), 403,
       R"({"error":{"code":"LOCAL_LIVE_START_DISABLED","details":{"reason":"games_start_live_off"},"message":"games cannot start the live"}})"},
      {"live start failed with an empty text", LocalApiError::live_start_failed(""), 409,
       R"({"error":{"code":"LOCAL_LIVE_START_FAILED","details":{"reason":""},"message":"live start failed"}})"},
      {"internal is always {}", LocalApiError::internal(), 500,
       R"({"error":{"code":"COMMON_INTERNAL","details":{},"message":"internal error"}})"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failure message, since the checks below are shared by every case.
    SCOPED_TRACE(c.name);
    const Response response = error_response(c.error);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    // Exactly one header is expected. The assertion also guards the index 0 used next, which would
    // be out of range on an empty list.
    ASSERT_EQ(response.headers.size(), 1U);
    EXPECT_EQ(response.headers[0].name, "content-type");
    EXPECT_EQ(response.headers[0].value, "application/json; charset=utf-8");
  }
}

// The inner object can be had without the outer "error" member, and its details alone as JSON,
// from the same error value. Their content must match what the full envelope holds.
TEST(ErrorEnvelope, ErrorObjectIsTheEnvelopeWithoutItsWrapper) {
  const auto error = LocalApiError::key_invalid(KeyInvalidReason::KeyMissing);
  EXPECT_EQ(json::to_text(error_object(error)),
            R"({"code":"LOCAL_KEY_INVALID","details":{"reason":"key_missing"},"message":"local api key invalid"})");
  EXPECT_EQ(error_details(error), (json::Value{{"reason", "key_missing"}}));
}

TEST(ServeErrors, DisplayTextsAndCodes) {
  // The meaning of the number depends on the kind: here it is the port and ends up in the text,
  // whereas the 1 of the listener failure is not shown and its message is used instead.
  const ServeError in_use{ServeError::Kind::PortInUse, 17920, {}};
  const ServeError failed{ServeError::Kind::ListenerFailed, 1, "Permission denied"};
  EXPECT_EQ(in_use.display_text(), "port in use: 17920");
  EXPECT_EQ(in_use.code(), "port_in_use");
  EXPECT_EQ(failed.display_text(), "listener error: Permission denied");
  EXPECT_EQ(failed.code(), "listener_failed");
}

}  // namespace
}  // namespace envelope_test
}  // namespace qv::local_api
