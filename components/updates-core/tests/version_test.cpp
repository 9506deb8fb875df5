// Tests of version parsing, order and the update-required body.
#include "qv/updates_core/version.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qv/updates_core/required_version.hpp"

namespace qv::updates_core {
namespace version_test {
namespace {

TEST(Version, TriplesParseStrictly) {
  struct Case {
    std::string text;
    std::optional<Version> triple;
  };
  // Exactly three dot-separated runs of digits are accepted, without sign, prefix, suffix or
  // spaces. Leading zeros are allowed, so 1.02.3 gives 1.2.3. Each number may go up to 2^64 - 1,
  // and one more gives no version instead of wrapping to 0.
  const Case cases[] = {
      {"1.2.3", Version{1, 2, 3}},
      {"0.0.0", Version{0, 0, 0}},
      {"1.02.3", Version{1, 2, 3}},
      {"18446744073709551615.0.1", Version{18446744073709551615ULL, 0, 1}},
      {"18446744073709551616.0.1", std::nullopt},  // 2^64 overflows
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"1..3", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"", std::nullopt},
      {"../../x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_triple(c.text), c.triple) << c.text;
  }
  // Here `parse_version` is stricter than `parse_triple`, which accepts 0.0.0 as a triple in the
  // table above.
  EXPECT_EQ(parse_version("0.0.0"), std::nullopt);
  EXPECT_EQ(parse_version(""), std::nullopt);
  // The parentheses around the braced version are needed: the preprocessor would otherwise split
  // the macro's arguments at its commas.
  EXPECT_EQ(parse_version("1.0.0"), (Version{1, 0, 0}));
  EXPECT_EQ(to_string(Version{0, 1, 45000}), "0.1.45000");
}

// The first differing number decides, by value and not as text: 1.10.0 is above 1.9.9, though "10"
// sorts before "9". The largest 64-bit value would be negative if compared as signed.
TEST(Version, OrderComparesEachNumberUnsigned) {
  EXPECT_GT((Version{1, 10, 0}), (Version{1, 9, 9}));
  EXPECT_GT((Version{2, 0, 0}), (Version{1, 99, 99}));
  EXPECT_GT((Version{0, 1, 44153}), (Version{0, 1, 44000}));
  EXPECT_GT((Version{18446744073709551615ULL, 0, 0}), (Version{1, 0, 0}));
  EXPECT_EQ((Version{1, 2, 3}), *parse_triple("01.2.3"));
}

// `nested(2, "1")` gives `[[1]]`. The count must not be negative, as the cast would turn it into a
// huge length.
std::string nested(int levels, const std::string& inner) {
  return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(RequiredVersion, OnlyTheUpdateRequiredBodyNamesAVersion) {
  const std::string body =
      R"({"error":{"code":"AGENT_UPDATE_REQUIRED","message":"x","details":{"min_supported_version":"0.2.0"}}})";
  EXPECT_EQ(required_version_from_body(body), (Version{0, 2, 0}));
  // JSON white space may surround the body, but other text after it, even a second complete
  // document, makes it yield no version.
  EXPECT_EQ(required_version_from_body(" \t\r\n" + body + "\n "), (Version{0, 2, 0}));
  EXPECT_EQ(required_version_from_body(body + "x"), std::nullopt);
  EXPECT_EQ(required_version_from_body(body + body), std::nullopt);

  // Both arguments are inserted as raw JSON, so a code has to bring its own quotes. This lets the
  // cases below pass an array or a malformed number as well.
  const auto with = [](const std::string& code, const std::string& details) {
    return R"({"error":{"code":)" + code + R"(,"details":)" + details + "}}";
  };
  EXPECT_EQ(required_version_from_body(with(R"("agent_update_required")", R"({"min_supported_version":"0.2.0"})")),
            std::nullopt);
  EXPECT_EQ(required_version_from_body(with(R"("AGENT_UPDATE_REQUIRED")", R"({"min_supported_version":"0.0.0"})")),
            std::nullopt);
  // 020 is not a valid JSON number, so the body as a whole cannot be read.
  EXPECT_EQ(required_version_from_body(with(R"("AGENT_UPDATE_REQUIRED")", R"({"min_supported_version":020})")),
            std::nullopt);
  EXPECT_EQ(required_version_from_body(with(R"("AGENT_UPDATE_REQUIRED")", R"(["0.2.0"])")), std::nullopt);
  EXPECT_EQ(required_version_from_body(R"({"error":"AGENT_UPDATE_REQUIRED"})"), std::nullopt);
  EXPECT_EQ(required_version_from_body("[]"), std::nullopt);

  // The document's nesting counts up to 128 levels; one more makes the body unreadable.
  const auto deep = [&](int levels) {
    return with(R"("AGENT_UPDATE_REQUIRED")", R"({"min_supported_version":"0.2.0","x":)" + nested(levels - 3, "1") + "}");
  };
  EXPECT_EQ(required_version_from_body(deep(128)), (Version{0, 2, 0}));
  EXPECT_EQ(required_version_from_body(deep(129)), std::nullopt);
}

}  // namespace
}  // namespace version_test
}  // namespace qv::updates_core
