// tests/error_body_test.cpp - reading the upload endpoint's error bodies: absent and null members, unknown members,
// repeated members and bodies of the wrong shape.
#include "qv/ingest_core/error_body.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::ingest_core {
namespace error_body_test {
namespace {

// Feeds whole response bodies to read_envelope and compares the result with an expected envelope,
// or with nullopt where reading must fail. The table separates what is tolerated from what is
// refused: missing or null optional members and unknown members are accepted, while repeated
// members, a wrong type, a missing `error` and text that is not JSON are errors.
TEST(ErrorBody, ReadsTable) {
  struct Case {
    const char* body;
    std::optional<Envelope> read;
  };
  // A missing code reads as an empty string. Null details equal absent details, but an empty
  // details object is present with unset fields, so the two cases expect different values. A
  // repeated member fails at each of the three levels instead of one value winning.
  const Case cases[] = {
      {R"({"error":{"code":"INGEST_SCHEMA","details":{"reason":"schema","path":"/gifts/0/count"}}})",
       Envelope{ErrorBody{"INGEST_SCHEMA", Details{"schema", "/gifts/0/count"}}}},
      {R"({"error":{}})", Envelope{ErrorBody{"", std::nullopt}}},
      {R"({"error":{"code":"X","details":null}})", Envelope{ErrorBody{"X", std::nullopt}}},
      {R"({"error":{"code":"X","details":{}}})", Envelope{ErrorBody{"X", Details{}}}},
      {R"({"error":{"code":"X","details":{"reason":null,"extra":[1]}},"request_id":"r"})",
       Envelope{ErrorBody{"X", Details{}}}},
      {R"({"error":{"code":"X","code":"Y"}})", std::nullopt},
      {R"({"error":{"code":"X","details":{"path":"/a","path":"/b"}}})", std::nullopt},
      {R"({"error":{"code":"X"},"error":{"code":"Y"}})", std::nullopt},
      {R"({"status":"queued"})", std::nullopt},
      {R"({"error":{"code":7}})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto read = read_envelope(c.body);
    // Asserted rather than expected, because the comparison below dereferences both optionals.
    ASSERT_EQ(read.has_value(), c.read.has_value()) << (read ? "" : read.error().message);
    if (c.read) {
      EXPECT_EQ(*read, *c.read);
    }
  }
}

}  // namespace
}  // namespace error_body_test
}  // namespace qv::ingest_core
