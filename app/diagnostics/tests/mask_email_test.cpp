// Tests of e-mail masking.
#include "diagnostics/mask_email.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qv::app::diagnostics {
namespace mask_email_test {
namespace {

TEST(MaskEmail, KeepsTheFirstCharacterAndTheDomain) {
  struct Case {
    const char* email;
    const char* masked;
  };
  const std::vector<Case> cases = {
      {"ana@example.com", "a***@example.com"},
      {"@example.com", "***@example.com"},
      {"no-at-sign", "***"},
      {"", "***"},
      {"a@b@c.com", "a***@b@c.com"},
      {"ñandú@ejemplo.es", "ñ***@ejemplo.es"},
      {"日本@example.jp", "日***@example.jp"},
      {"x@", "x***@"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_email(c.email), c.masked) << c.email;
}

}  // namespace
}  // namespace mask_email_test
}  // namespace qv::app::diagnostics
