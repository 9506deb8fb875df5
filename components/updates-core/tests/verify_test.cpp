// Tests of package verification with packages signed by the minisign program at test time.
#include "qv/updates_core/verify.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/testing/minisign_tool.hpp"
#include "qv/text/encoding.hpp"

namespace qv::updates_core {
namespace verify_test {
namespace {

using Kind = VerifyError::Kind;

// `verify_update` takes the signature and the key as Base64 of the complete minisign file text, so
// both go through this helper.
std::string b64(std::string_view text) { return qv::text::base64_encode(qv::text::as_bytes(text)); }

// GoogleTest builds a new fixture for each test, so no test sees another's changes. `tool_` must
// stay declared before `key_`, because members are initialised in declaration order and `key_`
// reads the tool's public key.
class VerifyUpdate : public ::testing::Test {
 protected:
  // 70000 equal bytes; the tampering test indexes byte 12345, so the package must stay longer than
  // that.
  std::vector<std::uint8_t> package_ = std::vector<std::uint8_t>(70000, 0x5A);
  qv::testing::MinisignTool tool_;
  std::string key_ = b64(tool_.public_key_file());

  // Signs `package_` as it is at the time of the call. The comment is the signed one, in which the
  // version is looked up.
  [[nodiscard]] std::string sign(std::string_view comment, bool legacy = false) const {
    return b64(tool_.sign(package_, comment, legacy));
  }
  [[nodiscard]] std::expected<void, VerifyError> verify(const std::string& signature, std::string_view announced) const {
    return verify_update(package_, signature, key_, announced);
  }
};

TEST_F(VerifyUpdate, AcceptsPrehashedAndLegacySignaturesOfTheAnnouncedVersion) {
  // 152 Base64 characters stand for 112 to 114 bytes, the length of the whole key file and not
  // just of its key line.
  EXPECT_EQ(key_.size(), 152U);
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string signature = sign("timestamp:1767000000\tfile:Quorvane_1.4.0_x64-setup.exe\tversion:1.4.0", legacy);
    EXPECT_TRUE(verify(signature, "1.4.0").has_value());
    // White space around the Base64 text is tolerated; a line break inside it is refused in a
    // later test.
    EXPECT_TRUE(verify("\n " + signature + " \r\n", "1.4.0").has_value());
  }
}

// A valid signature is not enough: the version in the signed comment must agree with the announced
// one, so that a genuine package of another release is not accepted in its place.
TEST_F(VerifyUpdate, SignedVersionMustMatchTheAnnouncedOne) {
  struct Case {
    std::string comment;
    std::string announced;
    std::optional<VerifyError> error;
  };
  // Leading `v`s and leading zeros do not matter, so 1.02.0 equals 1.2.0. A suffix counts:
  // 1.4.0-beta matches only itself. The space in "version: 1.4.0" belongs to the value. Fields are
  // separated by tabs and the name is case-sensitive, which is why "Version:1.4.0 version:1.4.0"
  // has no version field. A mismatch reports the signed text first, then the announced one.
  const Case cases[] = {
      {"version:v1.4.0", "1.4.0", std::nullopt},
      {"version:1.02.0", "1.2.0", std::nullopt},
      {"version:1.4.0", "vv1.4.0", std::nullopt},
      {"timestamp:1\tversion:1.4.0\tfile:x", "1.4.0", std::nullopt},
      {"version:1.4.0", "1.4.1", VerifyError{Kind::VersionMismatch, "1.4.0", "1.4.1"}},
      {"version:1.4.0-beta", "1.4.0", VerifyError{Kind::VersionMismatch, "1.4.0-beta", "1.4.0"}},
      {"version:1.4.0-beta", "1.4.0-beta", std::nullopt},
      {"version: 1.4.0", "1.4.0", VerifyError{Kind::VersionMismatch, " 1.4.0", "1.4.0"}},
      {"timestamp:1\tfile:Quorvane_1.4.0_x64-setup.exe", "1.4.0", VerifyError{Kind::MissingVersion, {}, {}}},
      {"Version:1.4.0 version:1.4.0", "1.4.0", VerifyError{Kind::MissingVersion, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto result = verify(sign(c.comment), c.announced);
    if (c.error) {
      // Must be an ASSERT: calling `error()` on a result that holds a value is undefined, so the
      // test has to end here.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.has_value()) << verify_error_text(result.error());
    }
  }
}

TEST_F(VerifyUpdate, BrokenPackagesKeysAndTextsAreRefused) {
  const std::string signature = sign("version:1.4.0");
  const qv::testing::MinisignTool other;
  const std::string other_key = b64(other.public_key_file());
  std::vector<std::uint8_t> altered = package_;
  // Flips a single bit, leaving the package length unchanged.
  altered[12345] ^= 0x01;
  const std::string file = tool_.sign(package_, "version:1.4.0");
  // The break goes into the file text before encoding, so the Base64 is valid and the refusal must
  // come from reading the minisign file.
  const std::string broken_line = b64(file.substr(0, 60) + "\n" + file.substr(60));
  std::string altered_comment = file;
  // 13 is the length of "version:1.4.0". The altered comment is later checked against 9.9.9, so
  // the versions agree and only the signature over the comment can refuse it.
  altered_comment.replace(altered_comment.find("version:1.4.0"), 13, "version:9.9.9");

  // Turns success into an empty optional, so a wrongly accepted package fails the comparison
  // instead of reading an error that is not there.
  const auto kind_of = [](const std::expected<void, VerifyError>& result) {
    return result.has_value() ? std::optional<Kind>{} : std::optional<Kind>{result.error().kind};
  };
  EXPECT_EQ(kind_of(verify_update(package_, signature, other_key, "1.4.0")), Kind::BadSignature);
  EXPECT_EQ(kind_of(verify_update(altered, signature, key_, "1.4.0")), Kind::BadSignature);
  EXPECT_EQ(kind_of(verify(b64(altered_comment), "9.9.9")), Kind::BadSignature);
  EXPECT_EQ(kind_of(verify(signature.substr(0, 40) + "\n" + signature.substr(40), "1.4.0")), Kind::BadEncoding);
  EXPECT_EQ(kind_of(verify(broken_line, "1.4.0")), Kind::BadEncoding);
  EXPECT_EQ(kind_of(verify(signature + "=", "1.4.0")), Kind::BadEncoding);
  EXPECT_EQ(kind_of(verify(file, "1.4.0")), Kind::BadEncoding);  // the file itself, not its Base64
  // Correct Base64 whose two bytes are not UTF-8 text, since 0xFF and 0xFE never occur in UTF-8.
  EXPECT_EQ(kind_of(verify(b64("\xff\xfe"), "1.4.0")), Kind::BadEncoding);
  EXPECT_EQ(kind_of(verify_update(package_, signature, "", "1.4.0")), Kind::BadEncoding);
  // The layout resembles a key file, but "AAAA" decodes to three bytes, too few for a minisign
  // key.
  EXPECT_EQ(kind_of(verify_update(package_, signature, b64("untrusted comment: k\nAAAA\n"), "1.4.0")),
            Kind::BadEncoding);
}

// Variants without data print their bare name. Versions are quoted and escaped: in the last case a
// real tab comes out as the two characters `\t`.
TEST(VerifyErrorText, NamesTheVariantAndQuotesTheVersions) {
  EXPECT_EQ(verify_error_text({Kind::BadEncoding, {}, {}}), "BadEncoding");
  EXPECT_EQ(verify_error_text({Kind::BadSignature, {}, {}}), "BadSignature");
  EXPECT_EQ(verify_error_text({Kind::MissingVersion, {}, {}}), "MissingVersion");
  EXPECT_EQ(verify_error_text({Kind::VersionMismatch, "1.4.0", "1.4.1"}),
            R"(VersionMismatch { signed: "1.4.0", announced: "1.4.1" })");
  EXPECT_EQ(verify_error_text({Kind::VersionMismatch, "a\"b\\", "\t"}),
            R"(VersionMismatch { signed: "a\"b\\", announced: "\t" })");
}

}  // namespace
}  // namespace verify_test
}  // namespace qv::updates_core
