// Tests of the release document's reader: the release, nothing newer, and each failure reason.
#include "qv/updates_core/release_document.hpp"

#include <gtest/gtest.h>

#include "qv/testing/minisign_tool.hpp"
#include "qv/text/encoding.hpp"

namespace qv::updates_core {
namespace release_document_test {
namespace {

// Feeds release documents to read_release_document together with kRunning as the installed
// version. The result has two layers: an error with a reason, or a success that holds either a
// release or nothing when there is no newer one. The fixture builds the JSON from text pieces and
// supplies a real signature made by the minisign tool, so a test can spoil a single piece and keep
// the rest valid.
const Version kRunning{0, 1, 44153};

class ReleaseDocument : public ::testing::Test {
 protected:
  qv::testing::MinisignTool tool_;
  // tool_ has to be declared above this member, because its initializer already signs with it. The
  // signed bytes are not a package: the reader gets just the document, so a well-formed signature
  // is enough here.
  std::string signature_ = qv::text::base64_encode(qv::text::as_bytes(
      tool_.sign(std::vector<unsigned char>{1, 2, 3}, "version:0.1.45000")));

  // date and entry go in as raw JSON. A date must bring its own trailing comma, and an empty one
  // leaves the field out; entry follows a comma and so may not be empty.
  [[nodiscard]] std::string document(std::string_view version, std::string_view date, std::string_view entry) const {
    return R"({"version":")" + std::string(version) + R"(",)" + std::string(date) +
           R"("notes":"x","platforms":{"windows-x86_64":{},)" + std::string(entry) + "}}";
  }
  [[nodiscard]] std::string entry(std::string_view url, std::string_view signature) const {
    return R"("linux-x86_64":{"url":")" + std::string(url) + R"(","signature":")" + std::string(signature) + R"("})";
  }
};

TEST_F(ReleaseDocument, ANewerReleaseIsOfferedWithItsDateInUtc) {
  const auto release = read_release_document(
      document("0.1.45000", R"("pub_date":"2026-03-01T13:00:00+01:00",)", entry("https://cdn.example/p", signature_)),
      kRunning);
  ASSERT_TRUE(release.has_value());
  ASSERT_TRUE(release->has_value());
  // The first star opens the result, the second the optional inside it. 13:00 at +01:00 is 12:00
  // in UTC, written with milliseconds.
  EXPECT_EQ(**release, (ReleaseInfo{"0.1.45000", "https://cdn.example/p", signature_, "2026-03-01T12:00:00.000Z"}));

  const auto undated = read_release_document(document("0.1.45000", "", entry("https://cdn.example/p", signature_)), kRunning);
  ASSERT_TRUE(undated.has_value() && undated->has_value());
  EXPECT_EQ((*undated)->pub_date, std::nullopt);
}

TEST_F(ReleaseDocument, NothingNewerByNumbers) {
  // The same version, a smaller last number and a smaller middle number. As text "9999" would sort
  // after "44153", so the second case fails if parts are compared as strings.
  for (const char* version : {"0.1.44153", "0.1.9999", "0.0.99999"}) {
    const auto release = read_release_document(document(version, "", entry("https://cdn.example/p", signature_)), kRunning);
    // Having nothing newer is a success with an empty optional, not a failure.
    ASSERT_TRUE(release.has_value()) << version;
    EXPECT_FALSE(release->has_value()) << version;
  }
}

TEST_F(ReleaseDocument, EachFailureHasItsReason) {
  // Used in the rows where the version or the date is at fault, so that the platform entry cannot
  // be the cause.
  const std::string good = entry("https://cdn.example/p", signature_);
  struct Case {
    std::string text;
    // The reason separates a document that cannot be used from one without an entry for this
    // platform and from one whose signature is malformed.
    UpdateFailure reason;
  };
  const Case cases[] = {
      {"not json", UpdateFailure::Server},
      {"[]", UpdateFailure::Server},
      {R"({"platforms":{}})", UpdateFailure::Server},
      {document("../../evil", "", good), UpdateFailure::Server},
      {document("v0.1.45000", "", good), UpdateFailure::Server},
      {document("0.1.45000", R"("pub_date":"yesterday",)", good), UpdateFailure::Server},
      {document("0.1.45000", R"("pub_date":5,)", good), UpdateFailure::Server},
      {document("0.1.45000", "", entry("not a url", signature_)), UpdateFailure::Server},
      {R"({"version":"0.1.45000"})", UpdateFailure::UnsupportedPlatform},
      {document("0.1.45000", "", R"("linux-aarch64":{})"), UpdateFailure::UnsupportedPlatform},
      {document("0.1.45000", "", entry("https://cdn.example/p", "@@@")), UpdateFailure::Signature},
      {document("0.1.45000", "", entry("https://cdn.example/p", "aGVsbG8=")), UpdateFailure::Signature},
  };
  for (const Case& c : cases) {
    const auto result = read_release_document(c.text, kRunning);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().reason, c.reason) << c.text;
    // The wording is left open, but a failure must always come with some text.
    EXPECT_FALSE(result.error().description.empty());
  }
}

}  // namespace
}  // namespace release_document_test
}  // namespace qv::updates_core
