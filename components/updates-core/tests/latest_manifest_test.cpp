// Tests of the release manifest's reader and of the header value rule.
#include "qv/updates_core/latest_manifest.hpp"

#include <gtest/gtest.h>

#include "qv/updates_core/header_text.hpp"

namespace qv::updates_core {
namespace latest_manifest_test {
namespace {

// Covers two small readers of server text. read_latest_manifest takes a JSON body and gives its
// version text or nothing, without checking that the text is a proper version.
// header_text_acceptable decides whether a string may be used as a header value.
TEST(LatestManifest, OnlyAnObjectWithOneTextVersionDecodes) {
  struct Case {
    const char* body;
    // nullopt means that the body must be refused as a whole.
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {R"({"version":"0.1.45000"})", "0.1.45000"},
      {R"( {"notes":"x","version":"0.1.45000","platforms":{}} )", "0.1.45000"},
      {R"({"version":"v0.1.45000"})", "v0.1.45000"},  // a text that does not parse is the caller's to judge
      {R"({"version":"0.1.45000","version":"0.1.46000"})", std::nullopt},
      {R"({"notes":"x"})", std::nullopt},
      {R"({"version":45000})", std::nullopt},
      {R"({"version":null})", std::nullopt},
      {R"({"version":"0.1.45000"} x)", std::nullopt},
      {"", std::nullopt},
      {"<html>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto manifest = read_latest_manifest(c.body);
    // Maps the result to an optional text, so one comparison covers both the accepted and the
    // refused rows.
    EXPECT_EQ(manifest ? std::optional(manifest->version) : std::nullopt, c.version);
  }
}

TEST(HeaderText, VisibleAsciiSpacesAndTabsOnly) {
  EXPECT_TRUE(header_text_acceptable(R"("abc-123")"));
  EXPECT_TRUE(header_text_acceptable("W/\"a b\"\t~"));
  EXPECT_TRUE(header_text_acceptable(""));
  // A line break would end the header and let the rest pass as a header of its own.
  EXPECT_FALSE(header_text_acceptable("\"a\r\nX-Injected: 1\""));
  EXPECT_FALSE(header_text_acceptable("\"caf\xC3\xA9\""));
  // The explicit length of 5 keeps the zero byte and what follows it; built from the bare literal,
  // the view would end after the "a".
  EXPECT_FALSE(header_text_acceptable(std::string_view("\"a\0b\"", 5)));
  EXPECT_FALSE(header_text_acceptable("\x7F"));
}

}  // namespace
}  // namespace latest_manifest_test
}  // namespace qv::updates_core
