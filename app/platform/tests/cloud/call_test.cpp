// Tests of what callers build around the bindings: path segments made from ids, and the empty
// answer of a caller that needs a body.
#include "platform/cloud/call.hpp"

#include <gtest/gtest.h>

#include "platform/cloud/path_segment.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::platform::cloud {
namespace call_test {
namespace {

TEST(PathSegment, EncodesEveryByteOutsideTheUnreservedSet) {
  struct Case {
    const char* id;
    const char* encoded;
  };
  // Escaping works on bytes, so ñ, which is C3 B1 in UTF-8, gives two escapes. A space becomes %20
  // here, not the + used in queries. Three dots are an ordinary name, and "../x" is harmless once
  // its slash is %2F.
  const Case cases[] = {
      {"3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c", "3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c"},
      {"A-z_0.9~", "A-z_0.9~"},
      {"a b/c?d#e%f&g=h+i", "a%20b%2Fc%3Fd%23e%25f%26g%3Dh%2Bi"},
      {"ñ", "%C3%B1"},
      {"...", "..."},
      {"../x", "..%2Fx"},
  };
  for (const Case& c : cases) {
    const auto segment = PathSegment::from(c.id);
    ASSERT_TRUE(segment.has_value()) << c.id;
    EXPECT_EQ(segment->encoded(), c.encoded);
  }
}

TEST(PathSegment, RefusesIdsThatWouldNameAnotherResource) {
  // An empty id would leave the parent path, and "." and ".." are dot segments that URL handling
  // may resolve away. Encoding cannot help, as dots are unreserved, so they are refused.
  for (const char* id : {"", ".", ".."}) {
    const auto segment = PathSegment::from(id);
    ASSERT_FALSE(segment.has_value()) << id;
    EXPECT_EQ(segment.error().kind, PlatformError::Kind::Invalid) << id;
  }
}

TEST(RequireBody, TheEmptyResultBecomesPathSinCuerpoReportedAsCommonInternal) {
  using Answer = std::expected<std::optional<int>, AuthError>;
  EXPECT_EQ(require_body(Answer(std::optional<int>(7)), "/v1/auth/me"), 7);

  // The path given to require_body ends up in the error text, which tells apart the calls that
  // came back empty.
  const std::expected<int, AuthError> empty = require_body(Answer(std::optional<int>()), "/v1/auth/me");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), AuthError{AuthError::Local{"/v1/auth/me sin cuerpo"}});
  log::ScopedCapture capture;
  EXPECT_EQ(command_error_from_auth(empty.error()), CommandError::from_code("COMMON_INTERNAL"));

  // A failure that already exists passes through unchanged, and the path is not added to it.
  const AuthError failed{AuthError::NotLoggedIn{}};
  EXPECT_EQ(require_body(Answer(std::unexpected(failed)), "/v1/auth/me"), std::unexpected(failed));
}

}  // namespace
}  // namespace call_test
}  // namespace qv::app::platform::cloud
